import type { Cell } from '@jupyterlab/cells';
import type { INotebookTracker } from '@jupyterlab/notebook';

let notebookTracker: INotebookTracker | null = null;

/**
 * Remember the application's notebook tracker (set when the plugin starts).
 */
export function setNotebookTracker(tracker: INotebookTracker | null): void {
  notebookTracker = tracker;
}

/**
 * The notebook cell whose DOM holds `node` (for a widget view: the cell in
 * whose output it is shown), or null when it is not inside a notebook.
 */
export function findCellContaining(node: HTMLElement): Cell | null {
  if (!notebookTracker) {
    return null;
  }
  let found: Cell | null = null;
  notebookTracker.forEach(panel => {
    if (found) {
      return;
    }
    for (const cell of panel.content.widgets) {
      if (cell.node.contains(node)) {
        found = cell;
        return;
      }
    }
  });
  return found;
}

/**
 * The text of a cell that starts with the user's own code, followed by the
 * exported code on the next line. Either part may be empty.
 */
export function joinCellSource(userCode: string, exportedCode: string): string {
  if (!exportedCode) {
    return userCode;
  }
  if (!userCode) {
    return exportedCode;
  }
  const separator = userCode.endsWith('\n') ? '' : '\n';
  return userCode + separator + exportedCode;
}
