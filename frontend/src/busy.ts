/**
 * A form whose execution waits its turn or runs carries the CSS class below
 * until that execution has ended. The stylesheet takes away pointer input; the
 * keyboard is refused here: an input that had the focus at the click takes no
 * more text, and Enter submits nothing, so that nothing typed after the click
 * is silently dropped or sent twice.
 */
export const BUSY_CLASS = 'morvantis-busy';

function insideBusyForm(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(`.${BUSY_CLASS}`) !== null;
}

/**
 * Refuse the edits and Enter that reach a busy form within `root`.
 */
export function refuseKeysInBusyForms(root: HTMLElement): void {
  const refuse = (event: Event): void => {
    if (insideBusyForm(event.target)) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  // Every change of an input's text (typing, deleting, pasting, dropping)
  // comes as a beforeinput event first.
  root.addEventListener('beforeinput', refuse, true);
  root.addEventListener('drop', refuse, true);
  root.addEventListener(
    'keydown',
    event => {
      if (event.key === 'Enter') {
        refuse(event);
      }
    },
    true
  );
}
