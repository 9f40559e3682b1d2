// Shell completion scripts. Each completes the subcommand names, the shell
// names after `completion`, command names after `help`, and file names
// after `run`.
#include <string>

#include "cli/commands.h"

namespace zvr::cli {
namespace {

std::string Names() {
  std::string s;
  for (const Command& c : Commands()) {
    if (!s.empty()) s += ' ';
    s += std::string(c.name());
  }
  return s;
}

std::string Bash() {
  return R"(# bash completion for ZVR-CLI
_zvr_cli_complete() {
    local cur="${COMP_WORDS[COMP_CWORD]}"
    if [[ ${COMP_CWORD} -eq 1 ]]; then
        COMPREPLY=($(compgen -W ")" +
         Names() + R"( -h --help" -- "${cur}"))
        return 0
    fi
    case "${COMP_WORDS[1]}" in
        run)
            if [[ ${COMP_CWORD} -eq 2 ]]; then
                COMPREPLY=($(compgen -f -- "${cur}"))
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

std::string Zsh() {
  return R"(#compdef ZVR-CLI
# zsh completion for ZVR-CLI
_zvr_cli() {
    local -a commands
    commands=(
        'completion:Generate the autocompletion script for the specified shell'
        'help:Help about any command'
        'lsp:Start the language server for editors'
        'run:Execute your Zivran files'
        'test:Test stuff'
        'version:See version info'
    )
    if (( CURRENT == 2 )); then
        _describe -t commands 'ZVR-CLI command' commands
        return
    fi
    case "${words[2]}" in
        run) (( CURRENT == 3 )) && _files ;;
        completion) (( CURRENT == 3 )) && compadd bash zsh fish powershell ;;
        help) (( CURRENT == 3 )) && _describe -t commands 'ZVR-CLI command' commands ;;
    esac
}
if [[ "${funcstack[1]}" == "_zvr_cli" ]]; then
    _zvr_cli "$@"
else
    compdef _zvr_cli ZVR-CLI
fi
)";
}

std::string Fish() {
  return R"(# fish completion for ZVR-CLI
complete -c ZVR-CLI -f
complete -c ZVR-CLI -n '__fish_use_subcommand' -a completion -d 'Generate the autocompletion script for the specified shell'
complete -c ZVR-CLI -n '__fish_use_subcommand' -a help -d 'Help about any command'
complete -c ZVR-CLI -n '__fish_use_subcommand' -a lsp -d 'Start the language server for editors'
complete -c ZVR-CLI -n '__fish_use_subcommand' -a run -d 'Execute your Zivran files'
complete -c ZVR-CLI -n '__fish_use_subcommand' -a test -d 'Test stuff'
complete -c ZVR-CLI -n '__fish_use_subcommand' -a version -d 'See version info'
complete -c ZVR-CLI -n '__fish_seen_subcommand_from run' -F
complete -c ZVR-CLI -n '__fish_seen_subcommand_from completion' -a 'bash zsh fish powershell'
complete -c ZVR-CLI -n '__fish_seen_subcommand_from help' -a ')" +
         Names() + R"('
complete -c ZVR-CLI -s h -l help -d 'Show help'
)";
}

std::string PowerShell() {
  return R"(# powershell completion for ZVR-CLI
Register-ArgumentCompleter -Native -CommandName 'ZVR-CLI' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    $words = $commandAst.CommandElements | ForEach-Object { $_.ToString() }
    $commands = @(')" +
         [] {
           std::string s;
           for (const Command& c : Commands()) {
             if (!s.empty()) s += "', '";
             s += std::string(c.name());
           }
           return s;
         }() +
         R"(')
    if ($words.Count -le 1 -or ($words.Count -eq 2 -and $wordToComplete)) {
        $commands | Where-Object { $_ -like "$wordToComplete*" } | ForEach-Object {
            [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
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

std::string CompletionScript(std::string_view shell) {
  if (shell == "bash") return Bash();
  if (shell == "zsh") return Zsh();
  if (shell == "fish") return Fish();
  if (shell == "powershell") return PowerShell();
  return {};
}

}  // namespace zvr::cli
