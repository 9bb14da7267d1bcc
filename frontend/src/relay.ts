import { WidgetModel, WidgetView } from '@jupyter-widgets/base';
import { BoxModel, BoxView } from '@jupyter-widgets/controls';

import { LiveViews } from './liveviews';
import { MODULE_NAME, MODULE_VERSION } from './version';

/**
 * Front-end half of the kernel-thread relay.
 *
 * The kernel side runs its registered callbacks whenever a custom message
 * from the front end arrives, because the kernel handles those messages on
 * its main thread. The front end therefore sends one message when a view is
 * displayed, and answers every message from the kernel with one message.
 *
 * The relay is a box, so the model keeps the full box state and the view
 * renders the children like any other box.
 *
 * Only one view answers a kernel message, however often the relay is
 * shown: the model receives the message once and lets its oldest live view
 * reply. Answering from every view would run the callbacks once per view,
 * and views that were removed (a cleared output) would still answer since
 * ipywidgets keeps them subscribed to the model's messages.
 */
export class MvxKernelThreadRelayModel extends BoxModel {
  defaults(): Backbone.ObjectHash {
    return {
      ...super.defaults(),
      _model_name: 'MvxKernelThreadRelayModel',
      _view_name: 'MvxKernelThreadRelayView',
      _model_module: MODULE_NAME,
      _view_module: MODULE_NAME,
      _model_module_version: MODULE_VERSION,
      _view_module_version: MODULE_VERSION
    };
  }

  initialize(attributes: any, options: any): void {
    super.initialize(attributes, options);
    this.on('msg:custom', this._onKernelMessage, this);
  }

  /**
   * Start tracking a view, so it can answer once it is displayed.
   */
  trackView(view: MvxKernelThreadRelayView): void {
    this.liveViews.track(view);
  }

  private _onKernelMessage(): void {
    const view = this.liveViews.first;
    if (view) {
      view.answer();
    }
    // No view on screen: nothing answers, as when the relay is not shown.
  }

  readonly liveViews = new LiveViews<MvxKernelThreadRelayView>();

  static serializers = {
    ...BoxModel.serializers
  };
}

export class MvxKernelThreadRelayView extends BoxView {
  initialize(parameters: WidgetView.IInitializeParameters<WidgetModel>): void {
    super.initialize(parameters);
    this.luminoWidget.addClass('morvantis-kernel-thread-relay');
    (this.model as MvxKernelThreadRelayModel).trackView(this);
    this.once('displayed', () => {
      this.send({ event: 'displayed' });
    });
  }

  /**
   * Answer one message from the kernel.
   */
  answer(): void {
    this.send({ event: 'answer' });
  }
}
