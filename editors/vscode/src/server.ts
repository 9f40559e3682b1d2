// Finds the program that runs the language server, before the client starts
// it, so that a wrong setting gets a message that says what to fix instead of
// a failed connection. Nothing here depends on VS Code.
import * as fs from 'fs';
import * as os from 'os';
import * as path from 'path';

export const DEFAULT_PROGRAM = 'ZVR-CLI';

export type Resolved = { ok: true; command: string } | { ok: false; problem: string };

export interface Environment {
  platform: NodeJS.Platform;
  pathVariable: string | undefined;
  pathExt: string | undefined; // Windows' executable extensions
  homeDir: string;
}

export function currentEnvironment(): Environment {
  return {
    platform: process.platform,
    pathVariable: process.env.PATH,
    pathExt: process.env.PATHEXT,
    homeDir: os.homedir(),
  };
}

function isExecutableFile(file: string, env: Environment): boolean {
  try {
    if (!fs.statSync(file).isFile()) return false;
    // Windows has no execute bit; the extension decides there.
    if (env.platform !== 'win32') fs.accessSync(file, fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// The names to try for one candidate: on Windows "ZVR-CLI" is also
// "ZVR-CLI.exe" and so on.
function candidates(file: string, env: Environment): string[] {
  if (env.platform !== 'win32' || path.win32.extname(file) !== '') return [file];
  const exts = (env.pathExt || '.COM;.EXE;.BAT;.CMD').split(';').filter((e) => e !== '');
  return [file, ...exts.map((e) => file + e)];
}

// setting: the value of zivran.server.path; folder: the first workspace
// folder, if any, for a relative path.
export function resolveServer(setting: string | undefined, folder: string | undefined, env: Environment): Resolved {
  const p = env.platform === 'win32' ? path.win32 : path.posix;
  let program = (setting ?? '').trim();
  if (program === '') program = DEFAULT_PROGRAM;
  if (program === '~' || program.startsWith('~/') || (env.platform === 'win32' && program.startsWith('~\\'))) {
    program = p.join(env.homeDir, program.slice(1));
  }
  const hasSeparator = program.includes('/') || (env.platform === 'win32' && program.includes('\\'));
  if (!hasSeparator) {
    const dirs = (env.pathVariable ?? '').split(p.delimiter).filter((d) => d !== '');
    for (const dir of dirs) {
      for (const file of candidates(p.join(dir, program), env)) {
        if (isExecutableFile(file, env)) return { ok: true, command: file };
      }
    }
    return { ok: false, problem: `"${program}" was not found on the PATH` };
  }
  if (!p.isAbsolute(program)) {
    if (folder === undefined) {
      return { ok: false, problem: `the relative path "${program}" needs an open workspace folder` };
    }
    program = p.resolve(folder, program);
  }
  for (const file of candidates(program, env)) {
    if (isExecutableFile(file, env)) return { ok: true, command: file };
  }
  if (!fs.existsSync(program)) return { ok: false, problem: `"${program}" does not exist` };
  return { ok: false, problem: `"${program}" is not an executable file` };
}

export function cannotStartMessage(problem: string): string {
  return (
    `Zivran: the language server cannot be started: ${problem}. ` +
    `Install ZVR-CLI, or set "zivran.server.path" to the program.`
  );
}
