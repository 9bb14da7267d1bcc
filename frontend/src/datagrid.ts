import {
  DOMWidgetModel,
  DOMWidgetView,
  WidgetModel,
  WidgetView
} from '@jupyter-widgets/base';

import { findCellContaining, joinCellSource } from './cells';
import { LiveViews } from './liveviews';
import { MODULE_NAME, MODULE_VERSION } from './version';

/**
 * The table that the kernel puts into the `data` trait. Every value is
 * already text.
 */
export interface IGridData {
  columns: { name: string; dtype: string }[];
  index_name: string;
  index: string[];
  rows: string[][];
  shape: [number, number];
}

/**
 * The message with which the kernel exports the accumulated code of the
 * work on a DataFrame into the notebook cell that shows the interface.
 */
export interface ILiveCodeExportMessage {
  type: 'mvx_live_code_export';
  code_export: string;
  initial_user_code: string | null;
}

export const LIVE_CODE_EXPORT = 'mvx_live_code_export';

export class MvxDataGridModel extends DOMWidgetModel {
  defaults(): Backbone.ObjectHash {
    return {
      ...super.defaults(),
      _model_name: 'MvxDataGridModel',
      _view_name: 'MvxDataGridView',
      _model_module: MODULE_NAME,
      _view_module: MODULE_NAME,
      _model_module_version: MODULE_VERSION,
      _view_module_version: MODULE_VERSION,
      data: {}
    };
  }

  initialize(attributes: any, options: any): void {
    super.initialize(attributes, options);
    this.on('msg:custom', this._onKernelMessage, this);
  }

  trackView(view: MvxDataGridView): void {
    this.liveViews.track(view);
    // An export that came before any view sat in a cell (the kernel writes
    // the cell as soon as a loader has made the DataFrame) waits for one.
    view.once('displayed', () => {
      if (this._pendingExport) {
        this._writeCell(this._pendingExport);
      }
    });
  }

  /**
   * Rewrite the notebook cell that shows this grid with the user's code
   * followed by the exported code. The cell is not executed.
   *
   * The message arrives once per model; of the views on screen, the oldest
   * one that sits in a notebook cell decides which cell is written.
   */
  private _onKernelMessage(content: any): void {
    if (!content || content.type !== LIVE_CODE_EXPORT) {
      return;
    }
    this._writeCell(content as ILiveCodeExportMessage);
  }

  /**
   * Write the export into the cell of the oldest live view in a notebook
   * cell; without one, keep it until a view is displayed.
   */
  private _writeCell(message: ILiveCodeExportMessage): void {
    const exported =
      typeof message.code_export === 'string' ? message.code_export : '';
    for (const view of this.liveViews.all) {
      const cell = findCellContaining(view.el);
      if (!cell) {
        continue;
      }
      const userCode = this._userCodeOf(cell.model.id, cell.model.sharedModel.getSource(), message.initial_user_code);
      cell.model.sharedModel.setSource(joinCellSource(userCode, exported));
      this._pendingExport = null;
      return;
    }
    this._pendingExport = message;
  }

  /**
   * The code of the user that heads the cell. The kernel sends it once it
   * knows it; until then (empty text) it is the text the cell held when the
   * first export reached it, remembered per cell so that later exports
   * replace only their own code.
   */
  private _userCodeOf(
    cellId: string,
    currentSource: string,
    initialUserCode: string | null | undefined
  ): string {
    if (typeof initialUserCode === 'string' && initialUserCode !== '') {
      return initialUserCode;
    }
    let code = this._userCodeByCell.get(cellId);
    if (code === undefined) {
      code = currentSource;
      this._userCodeByCell.set(cellId, code);
    }
    return code;
  }

  readonly liveViews = new LiveViews<MvxDataGridView>();
  private _userCodeByCell = new Map<string, string>();
  private _pendingExport: ILiveCodeExportMessage | null = null;

  static serializers = {
    ...DOMWidgetModel.serializers
  };
}

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className: string,
  text?: string
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) {
    node.textContent = text;
  }
  return node;
}

function plural(count: number, word: string): string {
  return `${count.toLocaleString('en-US')} ${word}${count === 1 ? '' : 's'}`;
}

function asText(value: unknown): string {
  return value === null || value === undefined ? '' : String(value);
}

/**
 * A scrollable table of the first rows of a DataFrame with its shape.
 * All text is set through `textContent`, never parsed as HTML.
 */
export class MvxDataGridView extends DOMWidgetView {
  initialize(parameters: WidgetView.IInitializeParameters<WidgetModel>): void {
    super.initialize(parameters);
    (this.model as MvxDataGridModel).trackView(this);
  }

  render(): void {
    super.render();
    this.el.classList.add('morvantis-data-grid');
    this.listenTo(this.model, 'change:data', this._renderTable);
    this._renderTable();
  }

  private _renderTable(): void {
    const data = (this.model.get('data') || {}) as Partial<IGridData>;
    const columns = Array.isArray(data.columns) ? data.columns : [];
    const rows = Array.isArray(data.rows) ? data.rows : [];
    const index = Array.isArray(data.index) ? data.index : [];
    const shape = Array.isArray(data.shape) ? data.shape : null;

    const nodes: HTMLElement[] = [];
    if (shape) {
      let text = `${plural(shape[0], 'row')} × ${plural(shape[1], 'column')}`;
      if (rows.length < shape[0]) {
        text += ` (first ${plural(rows.length, 'row')} shown)`;
      }
      nodes.push(element('div', 'morvantis-data-grid-shape', text));
    }

    const table = element('table', 'morvantis-data-grid-table');
    const head = table.createTHead();
    const headRow = head.insertRow();
    const corner = element('th', 'morvantis-data-grid-index-header');
    corner.appendChild(
      element('div', 'morvantis-data-grid-column-name', asText(data.index_name))
    );
    headRow.appendChild(corner);
    for (const column of columns) {
      const th = element('th', 'morvantis-data-grid-column-header');
      const name = asText(column && column.name);
      th.title = name;
      th.appendChild(element('div', 'morvantis-data-grid-column-name', name));
      th.appendChild(
        element('div', 'morvantis-data-grid-dtype', asText(column && column.dtype))
      );
      headRow.appendChild(th);
    }

    const body = table.createTBody();
    rows.forEach((row, position) => {
      const tr = body.insertRow();
      tr.appendChild(
        element('th', 'morvantis-data-grid-index', asText(index[position]))
      );
      const cells = Array.isArray(row) ? row : [];
      for (let i = 0; i < columns.length; i++) {
        const td = element('td', 'morvantis-data-grid-cell', asText(cells[i]));
        td.title = td.textContent || '';
        tr.appendChild(td);
      }
    });

    const scroller = element('div', 'morvantis-data-grid-scroll');
    scroller.appendChild(table);
    nodes.push(scroller);
    this.el.replaceChildren(...nodes);
  }
}
