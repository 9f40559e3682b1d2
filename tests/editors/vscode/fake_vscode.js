// A stand-in for the `vscode` module, enough for the extension and
// vscode-languageclient to start a server, open documents and receive
// diagnostics outside VS Code. What the extension shows (error messages,
// diagnostics, output) is recorded for the test to check. Any part of the API
// that nothing here defines answers with an inert object, so that a new
// client feature does not break the fake.
'use strict';
const path = require('path');

function inert() {
  const target = function () {};
  return new Proxy(target, {
    get(_t, prop) {
      if (prop === 'then') return undefined; // not a promise
      if (prop === Symbol.toPrimitive) return () => '';
      if (prop === Symbol.iterator) return function* () {};
      if (prop === 'dispose') return () => {};
      return inert();
    },
    apply() {
      return inert();
    },
    construct() {
      return inert();
    },
  });
}

class Disposable {
  constructor(fn) {
    this.fn = fn;
  }
  static from(...items) {
    return new Disposable(() => items.forEach((d) => d && d.dispose && d.dispose()));
  }
  dispose() {
    if (this.fn) this.fn();
    this.fn = undefined;
  }
}

class EventEmitter {
  constructor() {
    this.listeners = new Set();
    this.event = (listener, thisArg) => {
      const l = thisArg ? listener.bind(thisArg) : listener;
      this.listeners.add(l);
      return new Disposable(() => this.listeners.delete(l));
    };
  }
  fire(value) {
    for (const l of [...this.listeners]) l(value);
  }
  dispose() {
    this.listeners.clear();
  }
}

class Uri {
  constructor(scheme, p) {
    this.scheme = scheme;
    this.path = p;
    this.authority = '';
    this.query = '';
    this.fragment = '';
  }
  static file(p) {
    return new Uri('file', path.resolve(p));
  }
  static parse(s) {
    const m = /^([a-z][a-z0-9+.-]*):(?:\/\/[^/]*)?(.*)$/i.exec(s);
    if (!m) throw new Error('not a URI: ' + s);
    return new Uri(m[1], decodeURIComponent(m[2]));
  }
  get fsPath() {
    return this.path;
  }
  with(change) {
    return new Uri(change.scheme ?? this.scheme, change.path ?? this.path);
  }
  toString() {
    if (this.scheme === 'file') return 'file://' + encodeURI(this.path).replace(/[?#]/g, encodeURIComponent);
    return this.scheme + ':' + encodeURIComponent(this.path);
  }
  toJSON() {
    return this.toString();
  }
}

class Position {
  constructor(line, character) {
    this.line = line;
    this.character = character;
  }
}

class Range {
  constructor(a, b, c, d) {
    if (typeof a === 'number') {
      this.start = new Position(a, b);
      this.end = new Position(c, d);
    } else {
      this.start = a;
      this.end = b;
    }
  }
}

class Diagnostic {
  constructor(range, message, severity) {
    this.range = range;
    this.message = message;
    this.severity = severity;
  }
}

class CancellationTokenSource {
  constructor() {
    const emitter = new EventEmitter();
    this.emitter = emitter;
    this.token = { isCancellationRequested: false, onCancellationRequested: emitter.event };
  }
  cancel() {
    if (this.token.isCancellationRequested) return;
    this.token.isCancellationRequested = true;
    this.emitter.fire(undefined);
  }
  dispose() {
    this.emitter.dispose();
  }
}

const DiagnosticSeverity = { Error: 0, Warning: 1, Information: 2, Hint: 3 };

// Builds one fake API. documents: [{file, text}] open as Zivran documents;
// settings: {'zivran.server.path': ...}; folder: the workspace folder.
function create({ documents, settings, folder }) {
  const record = { errors: [], warnings: [], infos: [], output: [], diagnostics: new Map(), commands: [] };
  const configEmitter = new EventEmitter();

  const textDocuments = documents.map(({ file, text }, i) => {
    const lines = text.split('\n');
    return {
      uri: Uri.file(file),
      fileName: file,
      languageId: 'zivran',
      version: 1 + i,
      isClosed: false,
      isUntitled: false,
      isDirty: false,
      lineCount: lines.length,
      eol: 1,
      getText: () => text,
      lineAt: (n) => ({ text: lines[n] }),
    };
  });

  const matches = (selector, doc) => {
    const filters = Array.isArray(selector) ? selector : [selector];
    return filters.some((f) =>
      typeof f === 'string'
        ? f === doc.languageId
        : (f.language === undefined || f.language === doc.languageId) &&
          (f.scheme === undefined || f.scheme === doc.uri.scheme) &&
          f.pattern === undefined && f.notebookType === undefined,
    );
  };

  const channel = (name) => ({
    name,
    append: (s) => record.output.push(s),
    appendLine: (s) => record.output.push(s + '\n'),
    replace: () => {},
    clear: () => {},
    show: () => {},
    hide: () => {},
    dispose: () => {},
  });

  const api = {
    version: '1.82.0',
    Disposable,
    EventEmitter,
    Uri,
    Position,
    Range,
    Diagnostic,
    DiagnosticSeverity,
    CancellationTokenSource,
    env: { appName: 'fake', language: 'en', machineId: 'test', sessionId: 'test', uiKind: 1, openExternal: async () => false },
    workspace: {
      workspaceFolders: folder ? [{ uri: Uri.file(folder), name: path.basename(folder), index: 0 }] : undefined,
      textDocuments,
      notebookDocuments: [],
      isTrusted: true,
      getConfiguration(section) {
        return {
          get(key, fallback) {
            const full = section ? section + '.' + key : key;
            return Object.prototype.hasOwnProperty.call(settings, full) ? settings[full] : fallback;
          },
          has: (key) => Object.prototype.hasOwnProperty.call(settings, section ? section + '.' + key : key),
          inspect: () => undefined,
          update: async () => {},
        };
      },
      onDidChangeConfiguration: configEmitter.event,
      getWorkspaceFolder: (uri) =>
        folder && uri.fsPath.startsWith(folder + path.sep) ? { uri: Uri.file(folder), name: 'w', index: 0 } : undefined,
    },
    window: {
      createOutputChannel: channel,
      showErrorMessage: async (m) => void record.errors.push(m),
      showWarningMessage: async (m) => void record.warnings.push(m),
      showInformationMessage: async (m) => void record.infos.push(m),
      activeTextEditor: undefined,
      visibleTextEditors: [],
    },
    languages: {
      match: (selector, doc) => (matches(selector, doc) ? 10 : 0),
      createDiagnosticCollection: (name) => ({
        name,
        set(uri, diags) {
          if (uri instanceof Uri) record.diagnostics.set(uri.toString(), diags ?? []);
          else for (const [u, d] of uri) record.diagnostics.set(u.toString(), d ?? []);
        },
        delete: (uri) => record.diagnostics.delete(uri.toString()),
        clear: () => record.diagnostics.clear(),
        forEach: () => {},
        get: (uri) => record.diagnostics.get(uri.toString()),
        has: (uri) => record.diagnostics.has(uri.toString()),
        dispose: () => {},
      }),
    },
    commands: {
      registerCommand: (name) => {
        record.commands.push(name);
        return new Disposable(() => {});
      },
      executeCommand: async () => undefined,
    },
  };
  // Everything else: inert, at any depth.
  const withFallback = (obj) =>
    new Proxy(obj, {
      get(target, prop) {
        if (prop in target) {
          const v = target[prop];
          return v && typeof v === 'object' && v.constructor === Object ? withFallback(v) : v;
        }
        if (prop === 'then' || typeof prop === 'symbol') return undefined;
        return inert();
      },
    });
  return { vscode: withFallback(api), record, changeConfiguration: (keys) => configEmitter.fire({ affectsConfiguration: (k) => keys.includes(k) }) };
}

module.exports = { create };
