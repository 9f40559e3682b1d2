// Shell completion scripts. Each completes the subcommand names (aliases
// included), the shell names after `completion`, command names after
// `help`, file names after `run` and `check`/`validate`, and the flags and
// any number of file names after `fmt`.
#include <string>

#include "cli/commands.h"

namespace zvr::cli {
namespace {

// Every name a user may type for a subcommand, aliases after their
// command, joined by `sep`.
std::string Names(std::string_view sep = " ") {
  // Walks the command table in order and emits each command's name followed by its alias, if it
  // has one. An empty alias is skipped. The separator goes in only once the result holds
  // something, so there is no leading or trailing separator. For example, with names "a" and "b"
  // and `sep` = "', '", this gives a', 'b.
  std::string s;
  for (const Command& c : Commands()) {
    for (std::string_view n : {c.name(), c.alias}) {
      if (n.empty()) continue;
      if (!s.empty()) s += sep;
      s += std::string(n);
    }
  }
  return s;
}

// The raw string is split in two places so that Names() can be spliced in. The first splice is the
// first-word list, which also offers -h, --help, -V and --version. The second is the list after
// `help`. The helper strips one leading quote and any backslash escapes from the typed word before
// handing it to compgen. Each directory it finds gets a "/" appended so the path can be continued.
std::string Bash() {
  return R"(# bash completion for ZVR-CLI
# The word as typed may hold quotes or backslashes; compgen wants the name
# itself. One name per line, so a name with blanks stays one word;
# directories end in "/" and take no space, so the path can go on;
# readline quotes the rest.
_zvr_cli_files() {
    local IFS=$'\n' i cur
    cur=$(printf '%s' "$1" | sed -e "s/^[\"']//" -e 's/\\\(.\)/\1/g')
    COMPREPLY=($(compgen -f -- "${cur}"))
    for i in "${!COMPREPLY[@]}"; do
        [[ -d ${COMPREPLY[i]} ]] && COMPREPLY[i]+=/
    done
    compopt -o filenames 2>/dev/null
}
_zvr_cli_complete() {
    local cur="${COMP_WORDS[COMP_CWORD]}"
    if [[ ${COMP_CWORD} -eq 1 ]]; then
        COMPREPLY=($(compgen -W ")" +
         Names() + R"( -h --help -V --version" -- "${cur}"))
        return 0
    fi
    case "${COMP_WORDS[1]}" in
        run|check|validate)
            if [[ ${COMP_CWORD} -eq 2 ]]; then
                _zvr_cli_files "${cur}"
            fi
            ;;
        fmt)
            if [[ ${cur} == -* ]]; then
                COMPREPLY=($(compgen -W "-w --check -h --help" -- "${cur}"))
            else
                _zvr_cli_files "${cur}"
            fi
            ;;
        completion)
            if [[ ${COMP_CWORD} -eq 2 ]]; then
                COMPREPLY=($(compgen -W "bash zsh fish powershell" -- "${cur}"))
            fi
            ;;
        help)
            if [[ ${COMP_CWORD} -eq 2 ]]; then
                COMPREPLY=($(compgen -W ")" +
         Names() + R"(" -- "${cur}"))
            fi
            ;;
    esac
    return 0
}
complete -o default -F _zvr_cli_complete ZVR-CLI
)";
}

// The command list is built by a lambda called inside the concatenation. The script then chooses
// by `funcstack` whether it was autoloaded (complete now) or sourced (register with compdef).
std::string Zsh() {
  return R"(#compdef ZVR-CLI
# zsh completion for ZVR-CLI. Installed as _ZVR-CLI on $fpath, compinit
# autoloads it under that name; the first call defines the function and
# completes at once. Sourced, it registers itself with compdef.
_ZVR-CLI() {
    local -a commands
    commands=(
)" + [] {
    // Writes one `name:short text` entry per line, the form `_describe` splits on the colon. An
    // alias repeats its command's short text.
    std::string s;
    for (const Command& c : Commands())
      for (std::string_view n : {c.name(), c.alias})
        if (!n.empty()) s += "        '" + std::string(n) + ":" + std::string(c.shortText) + "'\n";
    return s;
  }() + R"(    )
    if (( CURRENT == 2 )); then
        _describe -t commands 'ZVR-CLI command' commands
        return
    fi
    case "${words[2]}" in
        run|check|validate) (( CURRENT == 3 )) && _files ;;
        fmt)
            if [[ ${words[CURRENT]} == -* ]]; then
                compadd -- -w --check
            else
                _files
            fi
            ;;
        completion) (( CURRENT == 3 )) && compadd bash zsh fish powershell ;;
        help) (( CURRENT == 3 )) && _describe -t commands 'ZVR-CLI command' commands ;;
    esac
}
if [[ "${funcstack[1]}" == "_ZVR-CLI" ]]; then
    _ZVR-CLI "$@"
else
    compdef _ZVR-CLI ZVR-CLI
fi
)";
}

// The first `complete ... -f` turns off file names for every position. The later `-F` line turns
// them back on, but only once run, check, validate or fmt has been seen.
std::string Fish() {
  return R"(# fish completion for ZVR-CLI
complete -c ZVR-CLI -f
)" +
         [] {
           // Writes one line per typed name, limited by `__fish_use_subcommand` to the word where
           // a subcommand is still expected. An alias gets its command's description.
           std::string s;
           for (const Command& c : Commands())
             for (std::string_view n : {c.name(), c.alias})
               if (!n.empty())
                 s += "complete -c ZVR-CLI -n '__fish_use_subcommand' -a " + std::string(n) + " -d '" +
                      std::string(c.shortText) + "'\n";
           return s;
         }() +
         R"(complete -c ZVR-CLI -n '__fish_seen_subcommand_from run check validate fmt' -F
complete -c ZVR-CLI -n '__fish_seen_subcommand_from fmt' -s w -d 'Write the result back to each file that changes'
complete -c ZVR-CLI -n '__fish_seen_subcommand_from fmt' -l check -d 'Print the files that would change'
complete -c ZVR-CLI -n '__fish_seen_subcommand_from completion' -a 'bash zsh fish powershell'
complete -c ZVR-CLI -n '__fish_seen_subcommand_from help' -a ')" +
         Names() + R"('
complete -c ZVR-CLI -s h -l help -d 'Show help'
complete -c ZVR-CLI -n '__fish_use_subcommand' -s V -l version -d 'Show the version'
)";
}

// Names("', '") goes between the opening and closing quotes of `@('...')`, so each name becomes
// its own quoted element. The first branch offers command names when there is no word yet, or only
// a partial second word. Later branches are chosen by the subcommand in `$words[1]`.
std::string PowerShell() {
  return R"(# powershell completion for ZVR-CLI
Register-ArgumentCompleter -Native -CommandName 'ZVR-CLI' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    $words = $commandAst.CommandElements | ForEach-Object { $_.ToString() }
    $commands = @(')" +
         Names("', '") +
         R"(')
    if ($words.Count -le 1 -or ($words.Count -eq 2 -and $wordToComplete)) {
        $commands | Where-Object { $_ -like "$wordToComplete*" } | ForEach-Object {
            [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
        }
    } elseif ($words[1] -eq 'fmt' -and $wordToComplete -like '-*') {
        @('-w', '--check') | Where-Object { $_ -like "$wordToComplete*" } | ForEach-Object {
            [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterName', $_)
        }
    } elseif ($words[1] -eq 'completion') {
        @('bash', 'zsh', 'fish', 'powershell') | Where-Object { $_ -like "$wordToComplete*" } | ForEach-Object {
            [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
        }
    }
}
)";
}

}  // namespace

// The match is exact and case-sensitive, so "Bash" or "bash " falls through to the empty string.
// Each call builds its script afresh from the current command table.
std::string CompletionScript(std::string_view shell) {
  if (shell == "bash") return Bash();
  if (shell == "zsh") return Zsh();
  if (shell == "fish") return Fish();
  if (shell == "powershell") return PowerShell();
  return {};
}

}  // namespace zvr::cli
