// The Zivran extension: colours come from the grammar in the manifest; this
// client starts `ZVR-CLI lsp` for Zivran documents and gives VS Code its
// diagnostics, formatting and whatever else the server offers.
import * as vscode from 'vscode';
import {
  CloseAction,
  ErrorAction,
  ErrorHandler,
  LanguageClient,
  LanguageClientOptions,
} from 'vscode-languageclient/node';
import { cannotStartMessage, currentEnvironment, resolveServer } from './server';

const OPEN_SETTINGS = 'Open Settings';

// One server for the whole window. VS Code calls deactivate() without
// arguments and waits for the promise it returns, so the running client has
// to be reachable from module scope.
let client: LanguageClient | undefined;
// Starts and stops run one after the other: a setting changed twice quickly
// must not leave two servers running.
let queue: Promise<void> = Promise.resolve();

function enqueue(step: () => Promise<void>): Promise<void> {
  queue = queue.then(step, step);
  return queue;
}

async function stop(): Promise<void> {
  const old = client;
  client = undefined;
  if (old === undefined) return;
  try {
    await old.stop();
  } catch {
    // A server that already died has nothing left to stop.
  }
}

async function start(): Promise<void> {
  const setting = vscode.workspace.getConfiguration('zivran').get<string>('server.path');
  const folder = vscode.workspace.workspaceFolders?.[0]?.uri.fsPath;
  const resolved = resolveServer(setting, folder, currentEnvironment());
  if (!resolved.ok) {
    showCannotStart(resolved.problem);
    return;
  }
  // Until the server has answered `initialize`, a failure is reported once,
  // by the message below, and the server is not started again and again;
  // once it runs, a crash restarts it as the client library does by default.
  let running = false;
  let afterStart: ErrorHandler | undefined;
  const errorHandler: ErrorHandler = {
    error: (error, message, count) =>
      running && afterStart ? afterStart.error(error, message, count) : { action: ErrorAction.Shutdown, handled: true },
    closed: () => (running && afterStart ? afterStart.closed() : { action: CloseAction.DoNotRestart, handled: true }),
  };
  const options: LanguageClientOptions = {
    documentSelector: [
      { scheme: 'file', language: 'zivran' },
      { scheme: 'untitled', language: 'zivran' },
    ],
    outputChannelName: 'Zivran',
    errorHandler,
    initializationFailedHandler: () => false,
  };
  // No transport is named, so the client adds no "--stdio": the command
  // line is exactly `ZVR-CLI lsp`, which talks over standard input and output.
  const next = new LanguageClient('zivran', 'Zivran', { command: resolved.command, args: ['lsp'] }, options);
  afterStart = next.createDefaultErrorHandler();
  client = next;
  try {
    await next.start();
    running = true;
  } catch (err) {
    if (client === next) client = undefined;
    const reason = err instanceof Error ? err.message : String(err);
    showCannotStart(`"${resolved.command} lsp" did not answer as a language server (${reason}; its own messages are in the "Zivran" output)`);
  }
}

function showCannotStart(problem: string): void {
  void vscode.window.showErrorMessage(cannotStartMessage(problem), OPEN_SETTINGS).then((choice) => {
    if (choice === OPEN_SETTINGS) {
      void vscode.commands.executeCommand('workbench.action.openSettings', 'zivran.server.path');
    }
  });
}

function restart(): Promise<void> {
  return enqueue(async () => {
    await stop();
    await start();
  });
}

export function activate(context: vscode.ExtensionContext): Promise<void> {
  context.subscriptions.push(
    vscode.commands.registerCommand('zivran.restartServer', restart),
    vscode.workspace.onDidChangeConfiguration((e) => {
      if (e.affectsConfiguration('zivran.server.path')) void restart();
    }),
    // A trusted workspace may name its own server program.
    vscode.workspace.onDidGrantWorkspaceTrust(() => void restart()),
  );
  return enqueue(start);
}

export function deactivate(): Promise<void> {
  return enqueue(stop);
}
