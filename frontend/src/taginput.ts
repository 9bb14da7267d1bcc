/**
 * The column chooser (`Multiselect` in the kernel) is built on the tag input
 * of ipywidgets, which adds the typed text as a tag on the input's native
 * "change" event only. Chromium fires no such event when Enter is pressed in
 * an input with a suggestion list, nor when a suggestion is picked, so the
 * typed column stayed text until the input lost the focus.
 *
 * Inside a morvantis multiselect, Enter with text in the input and a picked
 * suggestion both commit the text as a tag at once. The view (`MvxTagsInputView`
 * below) turns the text into the first choice that matches it, or keeps it
 * marked when none does; committing empty text does nothing.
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
  if (input.value.trim() !== '') {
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
      if (!input || input.value.trim() === '') {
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
      if (input && input.value.trim() !== '') {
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

/**
 * The first of `labels` that matches the typed text, as the kernel's
 * `first_suggestion` finds it: a label equal to it (case does not count) or
 * whose name (`names`, one per label: the label without its description)
 * is, then the first that begins with it, then the first that holds it.
 */
export function firstSuggestion(
  labels: string[],
  typed: string,
  names: string[] = labels
): string | undefined {
  const wanted = stripSpace(foldCase(typed));
  if (wanted === '') {
    return undefined;
  }
  const folded = labels.map((label, index) => ({
    label,
    text: foldCase(label),
    name: foldCase(names[index] ?? label)
  }));
  const tests = [
    (entry: { text: string; name: string }) =>
      entry.text === wanted || entry.name === wanted,
    (entry: { text: string }) => entry.text.startsWith(wanted),
    (entry: { text: string }) => entry.text.includes(wanted)
  ];
  for (const test of tests) {
    const found = folded.find(test);
    if (found) {
      return found.label;
    }
  }
  return undefined;
}

/**
 * The tag input of a morvantis multiselect (`Multiselect` in the kernel).
 *
 * Committed text becomes the first choice that matches it, so a half-typed
 * name ("Embar") adds the whole one ("Embarked"). Text that matches no choice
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
    const typed = stripSpace(this.taginput.value);
    if (typed === '') {
      return;
    }
    const chosen: string[] = this.model.get('value') ?? [];
    if (chosen.some(tag => foldCase(tag) === foldCase(typed))) {
      // Chosen already: nothing is lost by clearing the text.
      this.taginput.value = '';
      this.resizeInput();
      this.setTyped('');
      return;
    }
    const allowed: string[] = this.model.get('allowed_tags') ?? [];
    const names: string[] = this.model.get('names') ?? [];
    const free = allowed
      .map((label, index) => ({ label, name: names[index] ?? label }))
      .filter(entry => !chosen.includes(entry.label));
    const tag = firstSuggestion(
      free.map(entry => entry.label),
      typed,
      free.map(entry => entry.name)
    );
    if (tag === undefined) {
      this.taginput.classList.add(UNMATCHED_CLASS);
      this.setTyped(this.taginput.value);
      return;
    }
    this.taginput.classList.remove(UNMATCHED_CLASS);
    this.taginput.value = tag;
    // Sent with the new tag, in one message.
    this.model.set('typed', '');
    super.handleValueAdded(event);
  }

  private setTyped(text: string): void {
    if (this.model.get('typed') !== text) {
      this.model.set('typed', text);
      this.touch();
    }
  }
}
