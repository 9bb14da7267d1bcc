/**
 * The column chooser (`Multiselect` in the kernel) is built on the tag input
 * of ipywidgets, which adds the typed text as a tag on the input's native
 * "change" event only. Chromium fires no such event when Enter is pressed in
 * an input with a suggestion list, nor when a suggestion is picked, so the
 * typed column stayed text until the input lost the focus.
 *
 * Inside a morvantis multiselect, Enter with text in the input and a picked
 * suggestion both commit the text as a tag at once. The widget itself decides
 * whether the text is an allowed tag; committing empty text does nothing.
 *
 * A press of the mouse elsewhere (on the form's Execute button, say) while the
 * input holds text commits the text first, so the kernel has the column before
 * the click, and the chooser keeps its height until the button is released:
 * the new tag may take another line, and the form must not move under the
 * pointer between the press and the release, or the click is lost.
 */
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
