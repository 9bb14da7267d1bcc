/**
 * Widgets built with `focus_after_init` carry the CSS class below; the input
 * inside such a widget gets the keyboard focus when the widget is put on
 * screen, once per element.
 */
export const FOCUS_AFTER_INIT_CLASS = 'morvantis-focus-after-init';

const FOCUSABLE = 'input:not([type="hidden"]), textarea, select';

const focused = new WeakSet<Element>();

function focusInside(element: Element): void {
  if (focused.has(element)) {
    return;
  }
  focused.add(element);
  const target = element.matches(FOCUSABLE)
    ? element
    : element.querySelector(FOCUSABLE);
  if (target instanceof HTMLElement) {
    // After the current layout pass, so the element is really shown.
    requestAnimationFrame(() => {
      if (target.isConnected) {
        target.focus();
      }
    });
  }
}

function visit(node: Node): void {
  if (!(node instanceof Element)) {
    return;
  }
  if (node.classList.contains(FOCUS_AFTER_INIT_CLASS)) {
    focusInside(node);
  }
  node
    .querySelectorAll(`.${FOCUS_AFTER_INIT_CLASS}`)
    .forEach(element => focusInside(element));
}

/**
 * Watch `root` for widgets that ask for the focus when shown.
 */
export function watchFocusAfterInit(root: HTMLElement): MutationObserver {
  // ipywidgets sets a view's CSS classes only after its element is in the
  // page, so class changes are watched as well as new elements.
  const observer = new MutationObserver(records => {
    for (const record of records) {
      if (record.type === 'attributes') {
        const target = record.target;
        if (
          target instanceof Element &&
          target.classList.contains(FOCUS_AFTER_INIT_CLASS)
        ) {
          focusInside(target);
        }
      } else {
        record.addedNodes.forEach(visit);
      }
    }
  });
  observer.observe(root, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ['class']
  });
  return observer;
}
