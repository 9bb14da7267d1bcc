import { WidgetView } from '@jupyter-widgets/base';

/**
 * The views of one model that are currently on screen, oldest first.
 *
 * ipywidgets keeps delivering a model's custom messages to views that were
 * already removed (their `msg:custom` handler is never unbound), and a model
 * can be shown in several outputs at once. Models that must react to a
 * kernel message exactly once handle the message on the model and let the
 * oldest live view act; this list tells which one that is.
 */
export class LiveViews<V extends WidgetView> {
  /**
   * Track `view` from the moment it is displayed until it is removed.
   */
  track(view: V): void {
    view.once('displayed', () => {
      if (!this._removed.has(view) && this._views.indexOf(view) < 0) {
        this._views.push(view);
      }
    });
    view.once('remove', () => {
      this._removed.add(view);
      const index = this._views.indexOf(view);
      if (index >= 0) {
        this._views.splice(index, 1);
      }
    });
  }

  /**
   * The live views, oldest first (a copy).
   */
  get all(): V[] {
    return this._views.slice();
  }

  /**
   * The oldest live view, or null when none is displayed.
   */
  get first(): V | null {
    return this._views.length > 0 ? this._views[0] : null;
  }

  private _views: V[] = [];
  private _removed = new WeakSet<V>();
}
