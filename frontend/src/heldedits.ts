/**
 * Edits first, then what acts on them.
 *
 * The widget manager of @jupyter-widgets/base holds back a model's state
 * update while the kernel has not answered the one before (`_pending_msgs`):
 * the update waits in `_msg_buffer` and goes out when the kernel turns idle.
 * A custom message (a text box's Enter "submit", a button's "click") is sent
 * at once, so it can reach the kernel before the edits the page still holds,
 * and the kernel would run a form with text the user no longer sees.
 *
 * Here every custom message first sends the updates held back at that
 * moment, of every model and in the order they were first held, so the
 * kernel handles the edits before the message that acts on them. The held
 * update goes out as the manager itself would send it when the kernel turns
 * idle (`send_sync_message`, then `rememberLastUpdateFor` so that the
 * kernel's echo of an older update does not undo it).
 *
 * These are private parts of the widget manager (checked with
 * @jupyter-widgets/base 6.0.11). Without them nothing is changed: messages go
 * as they did, and the console says why.
 */
import { WidgetModel } from '@jupyter-widgets/base';

interface IHoldingModel {
  _msg_buffer?: unknown;
  _msg_buffer_callbacks?: unknown;
  send_sync_message(state: unknown, callbacks?: unknown): string;
  rememberLastUpdateFor(msgId: string): void;
}

type Method = (this: any, ...args: any[]) => any;

const INSTALLED = Symbol.for('morvantis.sendHeldEditsFirst');

/** Models whose update was held back, in the order they were first held. */
const holding = new Set<IHoldingModel>();

function holds(model: IHoldingModel): boolean {
  return model._msg_buffer !== null && model._msg_buffer !== undefined;
}

let warned = false;

function warn(what: string): void {
  if (!warned) {
    warned = true;
    console.warn(
      `morvantis: the widget manager has no ${what}; a submit or a click ` +
        'may reach the kernel before the edits the page holds back.'
    );
  }
}

/** Send every state update that is held back now. */
export function sendHeldEdits(): void {
  const models = Array.from(holding);
  holding.clear();
  for (const model of models) {
    if (!holds(model)) {
      continue; // sent meanwhile, when the kernel turned idle
    }
    const state = model._msg_buffer;
    const callbacks = model._msg_buffer_callbacks;
    model._msg_buffer = null;
    model._msg_buffer_callbacks = null;
    const msgId = model.send_sync_message(state, callbacks);
    model.rememberLastUpdateFor(msgId);
  }
}

/**
 * Make every custom message of a widget model send the held-back state
 * updates first. Returns whether the widget manager allowed it.
 */
export function sendHeldEditsFirst(): boolean {
  const prototype = WidgetModel.prototype as any;
  if (prototype[INSTALLED]) {
    return true;
  }
  const sync: Method | undefined = prototype.sync;
  const send: Method | undefined = prototype.send;
  const missing = ['sync', 'send', 'send_sync_message', 'rememberLastUpdateFor'].filter(
    name => typeof prototype[name] !== 'function'
  );
  if (!sync || !send || missing.length > 0) {
    warn(missing.join(', '));
    return false;
  }
  prototype.sync = function (this: IHoldingModel, ...args: any[]): any {
    const result = sync.apply(this, args);
    if (!('_msg_buffer' in this)) {
      warn('_msg_buffer');
    } else if (holds(this)) {
      holding.add(this);
    }
    return result;
  };
  prototype.send = function (this: IHoldingModel, ...args: any[]): any {
    sendHeldEdits();
    return send.apply(this, args);
  };
  prototype[INSTALLED] = true;
  return true;
}
