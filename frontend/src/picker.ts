import { DOMWidgetModel, DOMWidgetView } from '@jupyter-widgets/base';

import { MODULE_NAME, MODULE_VERSION } from './version';

/**
 * The transformation picker of the main tab (`TransformationPicker` in the
 * kernel): a search input above the list of the offered transformations, each
 * a label that picks it and its description. The entries come with the
 * model's state and the page draws them; the search filters them here, and a
 * pick goes to the kernel as the message {"event": "pick", "label": ...}.
 *
 * Labels and descriptions are text, never markup.
 */
export class MvxTransformationPickerModel extends DOMWidgetModel {
  defaults(): Backbone.ObjectHash {
    return {
      ...super.defaults(),
      _model_name: 'MvxTransformationPickerModel',
      _view_name: 'MvxTransformationPickerView',
      _model_module: MODULE_NAME,
      _view_module: MODULE_NAME,
      _model_module_version: MODULE_VERSION,
      _view_module_version: MODULE_VERSION,
      entries: [],
      search: '',
      heading: '',
      placeholder: '',
      no_match_text: ''
    };
  }
}

interface IEntry {
  label: string;
  description: string;
}

export class MvxTransformationPickerView extends DOMWidgetView {
  render(): void {
    this.el.classList.add('morvantis-transformation-picker');
    const heading = document.createElement('div');
    heading.classList.add('morvantis-transformation-picker-heading');
    this.headingText = document.createElement('b');
    heading.append(this.headingText);
    const search = document.createElement('div');
    search.classList.add('morvantis-transformation-search');
    this.input = document.createElement('input');
    this.input.type = 'text';
    this.input.spellcheck = false;
    this.input.setAttribute('autocomplete', 'off');
    search.append(this.input);
    this.list = document.createElement('div');
    this.list.classList.add('morvantis-transformation-list');
    this.noMatch = document.createElement('div');
    this.noMatch.classList.add('morvantis-transformation-no-match');
    this.el.append(heading, search, this.list, this.noMatch);

    this.updateTexts();
    this.updateEntries();
    this.listenTo(this.model, 'change:entries', this.updateEntries);
    this.listenTo(this.model, 'change:search', this.updateSearch);
    this.listenTo(
      this.model,
      'change:heading change:placeholder change:no_match_text',
      this.updateTexts
    );

    this.input.addEventListener('input', () => {
      this.model.set('search', this.input.value);
      this.touch();
      this.filter();
    });
    // Keys typed into the search never reach JupyterLab's shortcuts.
    this.input.addEventListener('keydown', event => {
      event.stopPropagation();
      const key = event as KeyboardEvent;
      if (key.key === 'Enter' && !key.isComposing) {
        event.preventDefault();
        const first = matchingLabels(this.entries(), this.input.value)[0];
        if (first !== undefined) {
          this.pick(first);
        }
      }
    });
    this.input.addEventListener('keypress', event => event.stopPropagation());
    this.input.addEventListener('keyup', event => event.stopPropagation());
    this.list.addEventListener('click', event => {
      const button = (event.target as Element).closest('button');
      if (button && this.list.contains(button)) {
        const label = this.labelOf.get(button);
        if (label !== undefined) {
          this.pick(label);
        }
      }
    });
  }

  private entries(): IEntry[] {
    return this.model.get('entries') ?? [];
  }

  private updateTexts(): void {
    this.headingText.textContent = String(this.model.get('heading') ?? '');
    this.input.placeholder = String(this.model.get('placeholder') ?? '');
    this.noMatch.textContent = String(this.model.get('no_match_text') ?? '');
  }

  private updateEntries(): void {
    this.elements = new Map();
    this.labelOf = new WeakMap();
    for (const entry of this.entries()) {
      const label = String(entry.label);
      const description = String(entry.description ?? '');
      const item = document.createElement('div');
      item.classList.add('morvantis-transformation-entry');
      const button = document.createElement('button');
      button.type = 'button';
      button.classList.add('morvantis-transformation-entry-label');
      button.textContent = label; // text, never markup
      button.title = description || label;
      item.append(button);
      if (description) {
        const text = document.createElement('div');
        text.classList.add('morvantis-transformation-entry-description');
        text.textContent = description;
        item.append(text);
      }
      this.labelOf.set(button, label);
      this.elements.set(label, item);
    }
    this.updateSearch();
  }

  private updateSearch(): void {
    const search = String(this.model.get('search') ?? '');
    if (this.input.value !== search) {
      this.input.value = search;
    }
    this.filter();
  }

  /** Show the entries that match the search, in the order of the matches. */
  private filter(): void {
    const labels = matchingLabels(this.entries(), this.input.value);
    this.list.replaceChildren(
      ...labels.map(label => this.elements.get(label) as HTMLElement)
    );
    this.noMatch.hidden = labels.length > 0;
  }

  private pick(label: string): void {
    // The whole list again, so that any entry can be picked next time.
    this.input.value = '';
    this.model.set('search', '');
    this.touch();
    this.filter();
    this.send({ event: 'pick', label });
  }

  private headingText!: HTMLElement;
  private input!: HTMLInputElement;
  private list!: HTMLDivElement;
  private noMatch!: HTMLDivElement;
  private elements = new Map<string, HTMLElement>();
  private labelOf = new WeakMap<Element, string>();
}

/**
 * The characters that separate the words of a search: those the kernel's
 * `search_words` splits on (Python's white space), written out.
 */
const WHITESPACE =
  '\\t\\n\\x0b\\x0c\\r\\x1c\\x1d\\x1e\\x1f \\x85\\xa0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000';
const WORD_SEPARATORS = new RegExp(`[${WHITESPACE}]+`);
const OUTER_SPACE = new RegExp(`^[${WHITESPACE}]+|[${WHITESPACE}]+$`, 'g');

/**
 * `text` in the form in which case does not count, as the kernel's
 * `fold_case` makes it: compatibility characters replaced (NFKC), lower case,
 * "ß" written "ss" and the final sigma as any other sigma.
 */
export function foldCase(text: string): string {
  return String(text)
    .normalize('NFKC')
    .toLowerCase()
    .replace(/ß/g, 'ss')
    .replace(/ς/g, 'σ');
}

/** `text` without white space (as the search knows it) at either end. */
export function stripSpace(text: string): string {
  return String(text).replace(OUTER_SPACE, '');
}

/** The folded words of a search text, in order. */
export function searchWords(text: string): string[] {
  return foldCase(text)
    .split(WORD_SEPARATORS)
    .filter(word => word !== '');
}

/**
 * The labels that hold every word of the search, ignoring case, in the order
 * given; those that begin with the search come first. The kernel's
 * `TransformationPicker.matching_labels` matches the same way.
 */
export function matchingLabels(entries: IEntry[], search: string): string[] {
  const words = searchWords(search);
  const query = words.join(' ');
  const found = entries
    .map(entry => ({ label: String(entry.label), text: foldCase(entry.label) }))
    .filter(({ text }) => words.every(word => text.includes(word)));
  const first = found.filter(({ text }) => text.startsWith(query));
  const rest = found.filter(({ text }) => !text.startsWith(query));
  return [...first, ...rest].map(({ label }) => label);
}
