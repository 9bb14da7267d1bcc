import { DOMWidgetModel, DOMWidgetView } from '@jupyter-widgets/base';

import { MODULE_NAME, MODULE_VERSION } from './version';

/**
 * The code and formula inputs (`MvxAutocompleteTextV0` and
 * `MvxAutocompleteTextV1` in the kernel): a text area of several lines that
 * Ctrl+Enter submits, or one line that Enter submits. While the user types a
 * name, a list offers the column names (and, for code, the names of the
 * notebook) that begin with it, the one that is the typed text itself, case
 * and all, first and chosen, then those that begin with it as typed; arrows
 * move in the list, Tab or Enter take the chosen name, Escape closes the
 * list. Enter takes a name only where that changes the text: on a name typed
 * out in full it does what it does without the list (the one-line input
 * submits, the text area starts a new line), so a longer name that begins
 * with it never replaces it. Inside a string
 * (`df['na`, `df.get("na`, `r'na`, `f'''na`) a name is taken as the text of
 * that string that Python reads back as the name (`df['it\'s']`,
 * `df['a\\b']`); right after `[` the access is closed as well. Outside a
 * string the code input offers only the names Python reads as that one name
 * (no `it's "q"`, `x]y` or `class`); the one-line formula names columns bare
 * whatever they hold (`unit price * 2`), as its step reads them before Python
 * does, and offers them all.
 *
 * Keys pressed in the input never reach JupyterLab, so Ctrl+Enter does not
 * also run the notebook cell and typing triggers no notebook shortcut.
 */
export class MvxAutocompleteTextModel extends DOMWidgetModel {
  defaults(): Backbone.ObjectHash {
    return {
      ...super.defaults(),
      _model_name: 'MvxAutocompleteTextModel',
      _view_name: 'MvxAutocompleteTextView',
      _model_module: MODULE_NAME,
      _view_module: MODULE_NAME,
      _model_module_version: MODULE_VERSION,
      _view_module_version: MODULE_VERSION,
      value: '',
      placeholder: '',
      multiline: false,
      column_names: [],
      symbol_names: []
    };
  }
}

const MAX_SUGGESTIONS = 20;
// A name as Python reads it: letters of any script, digits, underscore and
// the marks that go with letters (`größe`, `Größe`, `café`, `名前`).
const NAME_BEFORE_CARET = /\p{XID_Continue}*$/u;
const NAME_START = /^[\p{XID_Start}_]/u;
const PYTHON_NAME = /^[\p{XID_Start}_]\p{XID_Continue}*$/u;
// The words Python reads as keywords wherever they stand, never as a name.
const KEYWORDS = new Set([
  'False',
  'None',
  'True',
  'and',
  'as',
  'assert',
  'async',
  'await',
  'break',
  'class',
  'continue',
  'def',
  'del',
  'elif',
  'else',
  'except',
  'finally',
  'for',
  'from',
  'global',
  'if',
  'import',
  'in',
  'is',
  'lambda',
  'nonlocal',
  'not',
  'or',
  'pass',
  'raise',
  'return',
  'try',
  'while',
  'with',
  'yield'
]);
// A quote right after a word is within the word (`it's`, `O'Porto`,
// `it\'s`) unless the word is a string's prefix (`f'`, `rb"`): what follows
// it is the rest of that word, no name of its own.
const WORD_AND_QUOTE_BEFORE =
  /(?<!\p{XID_Continue})(\p{XID_Continue}+)(\\?)["']$/u;
const STRING_PREFIX = /^(?:[rubf]|br|rb|fr|rf)$/i;
// A string's prefix right before its quote (`f'`, `Rb"`), no end of a word.
const PREFIX_BEFORE = /(?<!\p{XID_Continue})(?:[rubf]|br|rb|fr|rf)$/iu;
// An escape within a quoted name, as Python reads it: `\x`, `\u` and `\U` with
// their hex digits, up to three octal digits, or one character. A backslash
// that matches none of these (one at the end, `\x4`, `\N{...}`) is an escape
// not finished yet, or one this input does not read.
const ESCAPE =
  /\\(?:x([\da-fA-F]{2})|u([\da-fA-F]{4})|U([\da-fA-F]{8})|([0-7]{1,3})|([^xuUN]))|\\/gu;
const READ_ESCAPES: Record<string, string> = {
  '\\': '\\',
  "'": "'",
  '"': '"',
  a: '\x07',
  b: '\b',
  f: '\f',
  n: '\n',
  r: '\r',
  t: '\t',
  v: '\v'
};
// What a quoted name is written with as an escape: the backslash, the quotes
// (only the one the name is written within is escaped), and the characters
// that would end the line or not show.
const WRITTEN_AS_ESCAPE = /[\\"'\p{Cc}\p{Zl}\p{Zp}]/gu;
const WRITTEN_ESCAPES: Record<string, string> = {
  '\n': 'n',
  '\r': 'r',
  '\t': 't'
};
// What a raw string cannot hold: the characters that would end the line or
// not show.
const UNSHOWN = /[\p{Cc}\p{Zl}\p{Zp}]/u;

// A string literal not closed before the caret.
interface IOpenString {
  start: number; // where it begins, its prefix included
  text: number; // where its text begins, or the text after its last field
  prefix: string;
  quote: string; // ', ", ''' or """
  enclosing: string[]; // the quotes of the f-strings whose fields hold it
}

// A replacement field of an f-string: its brackets not closed yet, and
// whether its format spec has begun.
interface IField {
  depth: number;
  spec: boolean;
}

interface ICompletion {
  start: number; // where the replaced text begins
  names: string[];
  literal: IOpenString | null; // the string the name is written in
  suffix: string; // written after the chosen name
}

export class MvxAutocompleteTextView extends DOMWidgetView {
  render(): void {
    this.el.classList.add('morvantis-autocomplete');
    const multiline = Boolean(this.model.get('multiline'));
    this.input = multiline
      ? document.createElement('textarea')
      : document.createElement('input');
    if (this.input instanceof HTMLInputElement) {
      this.input.type = 'text';
    } else {
      this.input.rows = 4;
    }
    this.input.classList.add('morvantis-autocomplete-input');
    this.input.spellcheck = false;
    this.input.setAttribute('autocomplete', 'off');
    this.list = document.createElement('ul');
    this.list.classList.add('morvantis-autocomplete-list');
    this.list.hidden = true;
    this.el.append(this.input, this.list);

    this.updateValue();
    this.updatePlaceholder();
    this.listenTo(this.model, 'change:value', this.updateValue);
    this.listenTo(this.model, 'change:placeholder', this.updatePlaceholder);

    this.input.addEventListener('input', () => {
      this.model.set('value', this.input.value);
      this.touch();
      this.suggest();
    });
    this.input.addEventListener('keydown', event =>
      this.onKeydown(event as KeyboardEvent)
    );
    this.input.addEventListener('keypress', event => event.stopPropagation());
    this.input.addEventListener('keyup', event => event.stopPropagation());
    this.input.addEventListener('blur', () => this.closeList());
    // Clicking a suggestion must not blur the input first.
    this.list.addEventListener('mousedown', event => event.preventDefault());
    this.list.addEventListener('click', event => {
      const item = (event.target as Element).closest('li');
      if (item && this.list.contains(item)) {
        this.selected = Array.from(this.list.children).indexOf(item);
        this.accept();
      }
    });
  }

  private updateValue(): void {
    const value = String(this.model.get('value') ?? '');
    if (this.input.value !== value) {
      this.input.value = value;
    }
  }

  private updatePlaceholder(): void {
    this.input.placeholder = String(this.model.get('placeholder') ?? '');
  }

  private onKeydown(event: KeyboardEvent): void {
    event.stopPropagation();
    if (event.isComposing) {
      return;
    }
    if (!this.list.hidden && this.completion) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const count = this.completion.names.length;
        this.selected =
          (this.selected + (event.key === 'ArrowDown' ? 1 : count - 1)) %
          count;
        this.showSelection();
        return;
      }
      if (event.key === 'Tab') {
        event.preventDefault();
        this.accept();
        return;
      }
      if (event.key === 'Enter' && !event.ctrlKey && !event.metaKey) {
        if (this.changesText()) {
          event.preventDefault();
          this.accept();
          return;
        }
        // The name is there as typed: Enter goes on as without the list.
        this.closeList();
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        this.closeList();
        return;
      }
    }
    if (event.key !== 'Enter') {
      return;
    }
    const multiline = this.input instanceof HTMLTextAreaElement;
    if (!multiline || event.ctrlKey || event.metaKey) {
      event.preventDefault();
      this.submit();
    }
  }

  private submit(): void {
    this.closeList();
    this.model.set('value', this.input.value);
    this.touch();
    // The submit message carries the text it submits: the widget manager
    // may hold back the state update above while an earlier one is not
    // answered yet, and a custom message is sent at once.
    this.send({ event: 'submit', value: this.input.value });
  }

  private findCompletion(): ICompletion | null {
    const caret = this.input.selectionStart ?? this.input.value.length;
    const before = this.input.value.slice(0, caret);
    const columns: string[] = this.model.get('column_names') ?? [];
    const line = before.slice(before.lastIndexOf('\n') + 1);
    const literal = openString(line);
    // Within a string that holds more than a name (an expression for
    // `eval` or `query`, say), the last word is a bare name, offered where
    // the string holds it as it is.
    let bareIn: IOpenString | null = null;
    if (literal) {
      const typed = line.slice(literal.text);
      const name = readLiteral(typed, literal.prefix);
      if (name === null || /b/i.test(literal.prefix)) {
        return null; // within an escape, or bytes, which name no column
      }
      // Right after `[` the name closes the access.
      const access = line[literal.start - 1] === '[';
      const names = matching(
        columns.filter(column => writeLiteral(column, literal) !== null),
        name,
        access
      );
      if (access || names.length > 0 || name === '') {
        return {
          start: caret - typed.length,
          names,
          literal,
          suffix: access ? literal.quote + ']' : ''
        };
      }
      bareIn = literal;
    }
    const typed = (NAME_BEFORE_CARET.exec(before) ?? [''])[0];
    if (!NAME_START.test(typed)) {
      return null; // nothing typed, or a number
    }
    const start = caret - typed.length;
    const word = WORD_AND_QUOTE_BEFORE.exec(before.slice(0, start));
    if (word && (word[2] !== '' || !STRING_PREFIX.test(word[1]))) {
      return null; // the end of a word with a quote in it
    }
    const symbols: string[] = this.model.get('symbol_names') ?? [];
    // The one-line formula's step reads its columns' names bare as they are;
    // in code a name written bare must be one Python reads as itself.
    const anyName = !this.model.get('multiline');
    const offered = [...columns, ...symbols].filter(
      name =>
        (bareIn === null || writeLiteral(name, bareIn) === name) &&
        (anyName || isPythonName(name))
    );
    return {
      start,
      names: matching(offered, typed, false),
      literal: null,
      suffix: ''
    };
  }

  private suggest(): void {
    const completion = this.findCompletion();
    if (!completion || completion.names.length === 0) {
      this.closeList();
      return;
    }
    this.completion = completion;
    this.selected = 0;
    this.list.replaceChildren(
      ...completion.names.map(name => {
        const item = document.createElement('li');
        item.textContent = name; // text, never markup
        return item;
      })
    );
    this.list.hidden = false;
    this.showSelection();
  }

  private showSelection(): void {
    Array.from(this.list.children).forEach((item, index) => {
      item.classList.toggle(
        'morvantis-autocomplete-selected',
        index === this.selected
      );
    });
  }

  /**
   * The text that taking the chosen name puts in place of the typed text.
   * Inside a string the name is written so that Python reads it back as the
   * name; a name typed out in full there stays as typed, escapes and all.
   */
  private insertion(completion: ICompletion): string {
    const name = completion.names[this.selected];
    const literal = completion.literal;
    if (!literal) {
      return name + completion.suffix;
    }
    const caret = this.input.selectionStart ?? this.input.value.length;
    const typed = this.input.value.slice(completion.start, caret);
    const written =
      readLiteral(typed, literal.prefix) === name
        ? typed
        : writeLiteral(name, literal) ?? name;
    return written + completion.suffix;
  }

  /**
   * The text and the caret after taking the chosen name. What of the closing
   * already follows the caret (a name retyped within `df['ab']`) is not
   * written twice.
   */
  private completed(completion: ICompletion): {
    value: string;
    position: number;
  } {
    const caret = this.input.selectionStart ?? this.input.value.length;
    const value = this.input.value;
    const inserted = this.insertion(completion);
    let closing = completion.suffix;
    while (!value.startsWith(closing, caret)) {
      closing = closing.slice(0, -1);
    }
    return {
      value:
        value.slice(0, completion.start) +
        inserted +
        value.slice(caret + closing.length),
      position: completion.start + inserted.length
    };
  }

  /** Whether taking the chosen name would change the text or move the caret. */
  private changesText(): boolean {
    const completion = this.completion;
    if (!completion) {
      return false;
    }
    const { value, position } = this.completed(completion);
    return (
      value !== this.input.value || position !== this.input.selectionStart
    );
  }

  private accept(): void {
    const completion = this.completion;
    if (!completion) {
      return;
    }
    const { value, position } = this.completed(completion);
    this.input.value = value;
    this.input.setSelectionRange(position, position);
    this.closeList();
    this.model.set('value', this.input.value);
    this.touch();
  }

  private closeList(): void {
    this.list.hidden = true;
    this.completion = null;
  }

  private input!: HTMLInputElement | HTMLTextAreaElement;
  private list!: HTMLUListElement;
  private completion: ICompletion | null = null;
  private selected = 0;
}

/**
 * The names that begin with `typed` (case does not count), each once: a name
 * that is the typed text itself, case and all, first, so that of two names
 * that differ only in case (`ID`, `id`) each is completed by its own text and
 * a name typed out in full comes before the longer names that begin with it
 * (`tax` before `tax_rate`); then the names that begin with it as typed, case
 * and all, the name being typed (`ID_upper` before `id` for `ID`); then the
 * names equal to it with case folded (`id` for `Id`); then the others in the
 * order given.
 *
 * A name typed out in full is complete as it stands: when it is the only name
 * offered there is nothing to offer, unless taking it closes an access.
 */
function matching(names: string[], typed: string, closes: boolean): string[] {
  const lower = typed.toLowerCase();
  const starting = names.filter(name => name.toLowerCase().startsWith(lower));
  const ranked = [
    ...starting.filter(name => name === typed),
    ...names.filter(name => name.startsWith(typed)),
    ...starting.filter(name => name.toLowerCase() === lower),
    ...starting
  ];
  const found: string[] = [];
  for (const name of ranked) {
    if (found.length === MAX_SUGGESTIONS) {
      break;
    }
    if (!found.includes(name)) {
      found.push(name);
    }
  }
  // Empty text (`df['` just typed) names nothing yet.
  const complete = typed !== '' && found[0] === typed;
  return complete && !closes && found.length === 1 ? [] : found;
}

/**
 * Whether Python reads `name`, written bare, as that one name: an identifier
 * that is no keyword and that Python does not normalize into another name
 * (`ﬁle` is read as `file`).
 */
function isPythonName(name: string): boolean {
  return (
    PYTHON_NAME.test(name) &&
    !KEYWORDS.has(name) &&
    name.normalize('NFKC') === name
  );
}

/**
 * The name Python reads from `typed`, the inside of a quoted name up to the
 * caret (`it\'s` is `it's`, `a\\b` is `a\b`); null while an escape is not
 * finished (`it\`) or is one this input does not read.
 */
function readQuoted(typed: string): string | null {
  let read = true;
  const name = typed.replace(
    ESCAPE,
    (_escape, hex2, hex4, hex8, octal, char) => {
      if (char !== undefined) {
        // Python keeps an escape it does not know as written (`\d`).
        return READ_ESCAPES[char] ?? '\\' + char;
      }
      const digits = hex2 ?? hex4 ?? hex8;
      const code =
        digits !== undefined ? parseInt(digits, 16) : parseInt(octal, 8);
      if (code <= 0x10ffff) {
        return String.fromCodePoint(code);
      }
      read = false; // a bare backslash (NaN), or past the last code point
      return '';
    }
  );
  return read ? name : null;
}

/**
 * `name` written within `quote` so that Python reads it back as the name:
 * the backslash and that quote after a backslash, line ends, tabs and the
 * other control characters as escapes. Within triple quotes only a quote
 * that another quote, or the closing quotes, would follow is escaped.
 */
function writeQuoted(name: string, quote: string): string {
  return name.replace(WRITTEN_AS_ESCAPE, (char: string, offset: number) => {
    if (
      char === '\\' ||
      (char === quote[0] &&
        (quote.length === 1 ||
          offset === name.length - 1 ||
          name[offset + 1] === char))
    ) {
      return '\\' + char;
    }
    if (char === '"' || char === "'") {
      return char; // the other quote, or one no quote follows
    }
    const code = char.codePointAt(0) ?? 0;
    const hex = code.toString(16).padStart(code < 0x100 ? 2 : 4, '0');
    return '\\' + (WRITTEN_ESCAPES[char] ?? (code < 0x100 ? 'x' : 'u') + hex);
  });
}

/**
 * The name Python reads from `typed`, the text of a string with `prefix` up
 * to the caret: a raw string as it is, braces of an f-string doubled; null
 * while an escape is not finished.
 */
function readLiteral(typed: string, prefix: string): string | null {
  const text = /f/i.test(prefix) ? typed.replace(/([{}])\1/g, '$1') : typed;
  return /r/i.test(prefix) ? text : readQuoted(text);
}

/**
 * `name` written as the text of `literal` so that Python reads it back as
 * the name, or null where it cannot be: in a raw string a name with its
 * quote, a backslash at its end or a character that would end the line or
 * not show; within an f-string's field (Python 3.11) one that needs a
 * backslash or holds a quote that ends that f-string.
 */
function writeLiteral(name: string, literal: IOpenString): string | null {
  const raw = /r/i.test(literal.prefix);
  if (
    raw &&
    (name.includes(literal.quote[0]) ||
      name.endsWith('\\') ||
      UNSHOWN.test(name))
  ) {
    return null;
  }
  let written = raw ? name : writeQuoted(name, literal.quote);
  if (/f/i.test(literal.prefix)) {
    written = written.replace(/[{}]/g, '$&$&');
  }
  if (
    literal.enclosing.length > 0 &&
    (written.includes('\\') ||
      literal.enclosing.some(quote => written.includes(quote)))
  ) {
    return null;
  }
  return written;
}

/**
 * The string literal that `line` leaves open at its end, the innermost one
 * where an f-string's field holds it (`f"{df['na`), or null in code or a
 * comment. Strings are read as Python 3.11 does: a quote of an f-string ends
 * it even within one of its fields.
 */
function openString(line: string): IOpenString | null {
  const open: (IOpenString | IField)[] = [];
  let at = 0;
  while (at < line.length) {
    const char = line[at];
    const top = open[open.length - 1];
    if (top && 'quote' in top) {
      if (char === '\\') {
        at += 2;
      } else if (line.startsWith(top.quote, at)) {
        open.pop();
        at += top.quote.length;
      } else if (/f/i.test(top.prefix) && (char === '{' || char === '}')) {
        if (line[at + 1] === char) {
          at += 2; // a brace of the text
        } else {
          if (char === '{') {
            open.push({ depth: 0, spec: false });
          }
          at += 1;
        }
      } else {
        at += 1;
      }
      continue;
    }
    if (top && top.spec) {
      // A format spec: text, and fields within it.
      if (char === '{') {
        open.push({ depth: 0, spec: false });
      } else if (char === '}') {
        closeField(open, at);
      }
      at += 1;
      continue;
    }
    if (char === '#' && !top) {
      return null;
    }
    if (char === '"' || char === "'") {
      const strings = open.filter(
        (frame): frame is IOpenString => 'quote' in frame
      );
      const ended = strings.findIndex(frame =>
        line.startsWith(frame.quote, at)
      );
      if (ended >= 0) {
        open.length = open.indexOf(strings[ended]);
        at += strings[ended].quote.length;
        continue;
      }
      const quote = line.startsWith(char.repeat(3), at)
        ? char.repeat(3)
        : char;
      const prefix = (PREFIX_BEFORE.exec(line.slice(0, at)) ?? [''])[0];
      open.push({
        start: at - prefix.length,
        text: at + quote.length,
        prefix,
        quote,
        enclosing: strings.map(frame => frame.quote)
      });
      at += quote.length;
      continue;
    }
    if (top) {
      if ('([{'.includes(char)) {
        top.depth += 1;
      } else if (char === '}' && top.depth === 0) {
        closeField(open, at);
      } else if (')]}'.includes(char)) {
        top.depth -= 1;
      } else if (char === ':' && top.depth === 0) {
        top.spec = true;
      }
    }
    at += 1;
  }
  const last = open[open.length - 1];
  return last && 'quote' in last ? last : null;
}

/** Closes the field on top of `open` at its `}` at `at`. */
function closeField(open: (IOpenString | IField)[], at: number): void {
  open.pop();
  const literal = open[open.length - 1];
  if (literal && 'quote' in literal) {
    literal.text = at + 1;
  }
}
