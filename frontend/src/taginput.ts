/**
 * The column chooser (`Multiselect` in the kernel) is built on the tag input
 * of ipywidgets, which adds the typed text as a tag on the input's native
 * "change" event only. Chromium fires no such event when Enter is pressed in
 * an input with a suggestion list, nor when a suggestion is picked, so the
 * typed column stayed text until the input lost the focus.
 *
 * Inside a morvantis multiselect, Enter with text in the input and a picked
 * suggestion both commit the text as a tag at once. The view (`MvxTagsInputView`
 * below) turns the text into the choice it names (the one that is the text
 * itself, case and all, else the first that matches it), or keeps it marked
 * when none does; committing empty text does nothing.
 *
 * A press of the mouse elsewhere (on the form's Execute button, say) while the
 * input holds text commits the text first, so the kernel has the column before
 * the click, and the chooser keeps its height until the button is released:
 * the new tag may take another line, and the form must not move under the
 * pointer between the press and the release, or the click is lost.
 */
import { TagsInputView } from '@jupyter-widgets/controls';

import { foldCase, stripSpace } from './picker';

export const MULTISELECT_CLASS = 'morvantis-multiselect';
const TAG_INPUT_CLASS = 'jupyter-widget-taginput';

function chooserInput(target: EventTarget | null): HTMLInputElement | null {
  if (
    target instanceof HTMLInputElement &&
    target.classList.contains(TAG_INPUT_CLASS) &&
    target.closest(`.${MULTISELECT_CLASS}`)
  ) {
    return target;
  }
  return null;
}

function commit(input: HTMLInputElement): void {
  if (stripSpace(input.value) !== '') {
    input.dispatchEvent(new Event('change'));
  }
}

function isSuggestion(input: HTMLInputElement): boolean {
  const list = input.list;
  if (!list) {
    return false;
  }
  return Array.from(list.options).some(option => option.value === input.value);
}

function holdHeightUntilRelease(chooser: HTMLElement): void {
  chooser.style.height = `${chooser.getBoundingClientRect().height}px`;
  chooser.style.overflow = 'visible';
  // The click follows the release in the same task: let it go first.
  const release = () =>
    setTimeout(() => {
      chooser.style.height = '';
      chooser.style.overflow = '';
    }, 0);
  window.addEventListener('mouseup', release, { capture: true, once: true });
}

/**
 * Commit typed text of the column choosers below `root` as a tag on Enter,
 * when a suggestion is picked and when the mouse is pressed elsewhere.
 */
export function commitTagsOnEnter(root: HTMLElement): void {
  root.addEventListener(
    'mousedown',
    (event: MouseEvent) => {
      const input = chooserInput(document.activeElement);
      if (!input || stripSpace(input.value) === '') {
        return;
      }
      const chooser = input.closest(`.${MULTISELECT_CLASS}`) as HTMLElement;
      if (chooser.contains(event.target as Node)) {
        return;
      }
      holdHeightUntilRelease(chooser);
      commit(input);
    },
    true
  );
  root.addEventListener(
    'keydown',
    (event: KeyboardEvent) => {
      if (event.key !== 'Enter' || event.isComposing) {
        return;
      }
      const input = chooserInput(event.target);
      if (input && stripSpace(input.value) !== '') {
        event.preventDefault();
        commit(input);
      }
    },
    true
  );
  root.addEventListener(
    'input',
    (event: Event) => {
      const input = chooserInput(event.target);
      // A picked suggestion replaces the text; typing inserts it.
      if (
        input &&
        (event as InputEvent).inputType === 'insertReplacementText' &&
        isSuggestion(input)
      ) {
        commit(input);
      }
    },
    true
  );
}

/** The class of a tag input whose text matches none of its choices. */
export const UNMATCHED_CLASS = 'morvantis-taginput-unmatched';

interface IFolded {
  label: string;
  text: string;
  name: string;
}

/**
 * The first of `labels` that is the typed text itself, case and all, as the
 * kernel's `_exact_label` finds it: the text as it stands first (a picked
 * suggestion is a label, outer white space and all), then label and text
 * without their outer white space; a label whose name is the text counts too.
 */
function exactLabel(
  labels: string[],
  names: string[],
  typed: string
): string | undefined {
  const text = String(typed);
  const same = labels.find(label => label === text);
  if (same !== undefined) {
    return same;
  }
  const wanted = stripSpace(text);
  if (wanted === '') {
    return undefined;
  }
  return labels.find(
    (label, index) =>
      stripSpace(label) === wanted || stripSpace(names[index] ?? label) === wanted
  );
}

/** Each label with its text and name folded, without outer white space. */
function folded(labels: string[], names: string[]): IFolded[] {
  return labels.map((label, index) => ({
    label,
    text: stripSpace(foldCase(label)),
    name: stripSpace(foldCase(names[index] ?? label))
  }));
}

function foldedEqual(entries: IFolded[], wanted: string): string | undefined {
  return entries.find(entry => entry.text === wanted || entry.name === wanted)
    ?.label;
}

function foldedPart(entries: IFolded[], wanted: string): string | undefined {
  return (
    entries.find(entry => entry.text.startsWith(wanted))?.label ??
    entries.find(entry => entry.text.includes(wanted))?.label
  );
}

/**
 * The first of `labels` that matches the typed text, as the kernel's
 * `first_suggestion` finds it: a label that is the text itself, case and
 * all, comes first; only without one, a label equal to it with case folded;
 * then the first that begins with it, then the first that holds it. `names`,
 * one per label, are the labels without their descriptions: a label whose
 * name equals the text counts as equal.
 */
export function firstSuggestion(
  labels: string[],
  typed: string,
  names: string[] = labels
): string | undefined {
  const exact = exactLabel(labels, names, typed);
  if (exact !== undefined) {
    return exact;
  }
  const wanted = stripSpace(foldCase(typed));
  if (wanted === '') {
    return undefined;
  }
  const entries = folded(labels, names);
  return foldedEqual(entries, wanted) ?? foldedPart(entries, wanted);
}

/**
 * What committing the typed text does in a chooser of `labels` whose labels
 * `chosen` are taken, as the kernel's `typed_choice` decides it: the label
 * and whether it is chosen already (nothing to add); no label when none
 * matches. A label that is the text itself, case and all, is the one the
 * text names, chosen or not ("id" never stands for "ID"). Without one, case
 * is folded: the first free label equal to the text, else a chosen one equal
 * to it, else the first free one that begins with it or holds it.
 */
export function typedChoice(
  labels: string[],
  typed: string,
  names: string[] = labels,
  chosen: string[] = []
): { label: string | undefined; chosen: boolean } {
  const taken = new Set(chosen);
  const exact = exactLabel(labels, names, typed);
  if (exact !== undefined) {
    return { label: exact, chosen: taken.has(exact) };
  }
  const free = labels
    .map((label, index) => ({ label, name: names[index] ?? label }))
    .filter(entry => !taken.has(entry.label));
  const wanted = stripSpace(foldCase(typed));
  const entries = folded(labels, names);
  if (
    wanted !== '' &&
    foldedEqual(
      entries.filter(entry => !taken.has(entry.label)),
      wanted
    ) === undefined
  ) {
    // No free label equal to the text: a chosen one that is is what it names.
    const named = foldedEqual(
      entries.filter(entry => taken.has(entry.label)),
      wanted
    );
    if (named !== undefined) {
      return { label: named, chosen: true };
    }
  }
  const label = firstSuggestion(
    free.map(entry => entry.label),
    typed,
    free.map(entry => entry.name)
  );
  return { label, chosen: false };
}

/**
 * The tag input of a morvantis multiselect (`Multiselect` in the kernel).
 *
 * Committed text becomes the choice it names (`typedChoice`): the choice
 * that is the text itself, case and all, else the first that matches it, so
 * a half-typed name ("Embar") adds the whole one ("Embarked") and "id" adds
 * "id" beside a column "ID". Text that matches no choice
 * is kept in the input and marked (the input stays in sight, see the
 * stylesheet); the model's `typed` holds the text in the input as the user types, so that
 * the kernel can tell the user about it when a form is executed.
 */
export class MvxTagsInputView extends TagsInputView {
  render(): void {
    super.render();
    this.el.classList.add('morvantis-tags-input');
    this.taginput.addEventListener('input', () => {
      this.taginput.classList.remove(UNMATCHED_CLASS);
      this.setTyped(this.taginput.value);
    });
  }

  update(): void {
    // The text the user types is no reason to draw the tags again: that
    // would take the input out of the page and the focus with it.
    const changed = Object.keys(this.model.changedAttributes() || {});
    if (changed.length > 0 && changed.every(name => name === 'typed')) {
      return;
    }
    super.update();
  }

  handleValueAdded(event: Event): void {
    const text = this.taginput.value;
    if (stripSpace(text) === '') {
      return;
    }
    const { label, chosen } = typedChoice(
      this.model.get('allowed_tags') ?? [],
      text,
      this.model.get('names') ?? [],
      this.model.get('value') ?? []
    );
    if (chosen) {
      // Chosen already: nothing is lost by clearing the text.
      this.taginput.classList.remove(UNMATCHED_CLASS);
      this.taginput.value = '';
      this.resizeInput();
      this.setTyped('');
      return;
    }
    if (label === undefined) {
      this.taginput.classList.add(UNMATCHED_CLASS);
      this.setTyped(text);
      return;
    }
    this.taginput.classList.remove(UNMATCHED_CLASS);
    // Sent with the new tag, in one message.
    this.model.set('typed', '');
    // The tag as it is, never trimmed (a column may begin or end with a
    // space); otherwise as the base class adds a typed tag. The text goes
    // first: drawing the new tag takes the input out of the page, and the
    // browser then reports text still in it as changed, which would commit
    // it a second time ("Id" would add "ID", then "id").
    this.taginput.value = '';
    const index = this.inputIndex;
    this.inputIndex++;
    if (!this.addTag(index, label)) {
      this.taginput.value = text;
      return;
    }
    this.resizeInput();
    this.focus();
  }

  private setTyped(text: string): void {
    if (this.model.get('typed') !== text) {
      this.model.set('typed', text);
      this.touch();
    }
  }
}
