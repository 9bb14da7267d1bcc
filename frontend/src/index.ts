import {
  JupyterFrontEnd,
  JupyterFrontEndPlugin
} from '@jupyterlab/application';
import { IJupyterWidgetRegistry } from '@jupyter-widgets/base';
import { INotebookTracker } from '@jupyterlab/notebook';

import {
  MvxAutocompleteTextModel,
  MvxAutocompleteTextView
} from './autocomplete';
import { refuseKeysInBusyForms } from './busy';
import { setNotebookTracker } from './cells';
import { MvxDataGridModel, MvxDataGridView } from './datagrid';
import { watchFocusAfterInit } from './focus';
import { sendHeldEditsFirst } from './heldedits';
import {
  MvxTransformationPickerModel,
  MvxTransformationPickerView
} from './picker';
import { commitTagsOnEnter, MvxTagsInputView } from './taginput';
import { MvxKernelThreadRelayModel, MvxKernelThreadRelayView } from './relay';
import { MODULE_NAME, MODULE_VERSION } from './version';

export * from './version';

const plugin: JupyterFrontEndPlugin<void> = {
  id: 'morvantis:widgets',
  description: 'The widget module "morvantis", its stylesheet, focus handling, the keys of the column chooser and of busy forms, edits sent before a submit or a click.',
  requires: [IJupyterWidgetRegistry],
  optional: [INotebookTracker],
  autoStart: true,
  activate: (
    _app: JupyterFrontEnd,
    registry: IJupyterWidgetRegistry,
    tracker: INotebookTracker | null
  ): void => {
    setNotebookTracker(tracker);
    // A submit or a click never overtakes the edits the page holds back.
    sendHeldEditsFirst();
    watchFocusAfterInit(document.body);
    // First: a busy form's keys reach none of the handlers below.
    refuseKeysInBusyForms(document.body);
    commitTagsOnEnter(document.body);
    registry.registerWidget({
      name: MODULE_NAME,
      version: MODULE_VERSION,
      exports: {
        MvxKernelThreadRelayModel,
        MvxKernelThreadRelayView,
        MvxDataGridModel,
        MvxDataGridView,
        MvxAutocompleteTextModel,
        MvxAutocompleteTextView,
        MvxTransformationPickerModel,
        MvxTransformationPickerView,
        MvxTagsInputView
      }
    });
  }
};

export default plugin;
