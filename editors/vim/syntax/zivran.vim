" Vim syntax file
" Language:   Zivran (scripts run by ZVR-CLI)
" Filenames:  *.zvr, and scripts whose first line is a #! line naming ZVR-CLI
"
" The items follow what the program's lexer does with a line:
" - "//" starts a comment except between two double quotes;
" - "/*" drops the following lines up to one that reads "*/" alone, while
"   the rest of the "/*" line is still code (so "/* note */" on one line
"   comments out what follows it);
" - "[[[" takes the following lines as text up to one that starts with
"   "]]]" in its first column, whose rest is ignored;
" - a block word takes the rest of its line up to "{" as its condition, and a
"   digit starts a number text up to ";" (or before ")", "]", "," or "{"):
"   both go to the expression evaluator as text, so "/*" and "[[[" mean
"   nothing there.

if exists("b:current_syntax")
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

syn case match
" A word is letters and "_"; a digit ends it (x1 is the name x and a number).
syn iskeyword @,_,192-255

" Characters that start no token: the lexer stops with an error on them.
syn match zivranIllegal "[.!%^#$@?~`\\&|]"
syn match zivranShebang "\%^#!.*"

syn keyword zivranOutput output
syn keyword zivranDeclare let declare
syn keyword zivranFunction read write append del remove
syn keyword zivranType bool string int char float ord order
syn keyword zivranBoolean true false

syn match zivranDelimiter "[;:,{}()[\]]"
syn match zivranOperator "[-+*/]=\|==\|>=\|<=\|&&\|||\|[-+*/<>=]"
syn match zivranFlow "\<\%(break\|continue\|stop\|skip\)\>\ze\s*\%(;\|}\|//\|$\)"
syn match zivranOrIf "\<or\ze\s\+if\>"

syn match zivranUnclosed +"\%([^/]\|/\%(/\)\@!\)*+
syn match zivranString +"[^"]*"+
syn match zivranBadChar "'"
syn match zivranChar "'.'"

" Inside conditions and number texts (the evaluator's operators and words).
syn match zivranNumber "\d\+\%(\.\d*\)\=\%([eE][+-]\=\d\+\)\=" contained
syn match zivranExprOperator "\*\*\|!=\|==\|>=\|<=\|&&\|||\|[-+*/%^<>=!]" contained
" After the operators, so that "->" is not a "-" and a ">".
syn match zivranArrow "->"
syn match zivranExprWord "\<\%(and\|or\|not\)\>" contained
syn match zivranCondWord "\<\%(if\|else\|while\|repeat\)\>" contained
syn cluster zivranExpr contains=zivranNumber,zivranExprOperator,zivranExprWord,zivranCondWord,zivranArrow,
      \zivranUnclosed,zivranString,zivranBadChar,zivranChar,zivranOutput,zivranDeclare,zivranFunction,zivranType,
      \zivranBoolean,zivranDelimiter,zivranLineComment

syn region zivranNumberText start="\ze\d" end="\ze[;)\],{]" end="$" contains=@zivranExpr
syn region zivranCondHeader matchgroup=zivranConditional start="\<\%(if\|else\)\>" end="\ze{" end="$"
      \ contains=@zivranExpr
syn region zivranLoopHeader matchgroup=zivranRepeat start="\<\%(while\|repeat\)\>" end="\ze{" end="$"
      \ contains=@zivranExpr

" What one line may hold after "/*" or "[[[".
syn cluster zivranLine contains=zivranIllegal,zivranOutput,zivranDeclare,zivranFunction,zivranType,zivranBoolean,
      \zivranDelimiter,zivranOperator,zivranArrow,zivranFlow,zivranOrIf,zivranUnclosed,zivranString,zivranBadChar,
      \zivranChar,zivranNumberText,zivranCondHeader,zivranLoopHeader,zivranLineComment

" The rest of the opening line is code; every later line (matched from its
" first column, which the opening line's rest never is) belongs to the block.
syn region zivranTextBlock matchgroup=zivranTextBlockMark start="\[\[\[" end="^\]\]\]"
      \ contains=zivranOpeningRest,zivranTextLine nextgroup=zivranIgnored
syn match zivranTextLine "^\%(]]]\)\@!.*" contained
syn match zivranIgnored ".*" contained

syn region zivranBlockComment matchgroup=zivranBlockComment start="/\*" end="^\s*\*/\s*$"
      \ contains=zivranOpeningRest,zivranCommentLine
syn match zivranCommentLine "^\%(\s*\*/\s*$\)\@!.*" contained contains=@Spell
syn region zivranOpeningRest start="\%(/\*\|\[\[\[\)\@3<=" end="$" contained contains=@zivranLine

syn match zivranLineComment "//.*" contains=@Spell

hi def link zivranShebang PreProc
hi def link zivranLineComment Comment
hi def link zivranBlockComment Comment
hi def link zivranIgnored Comment
hi def link zivranTextBlock String
hi def link zivranTextLine String
hi def link zivranCommentLine Comment
hi def link zivranTextBlockMark Delimiter
hi def link zivranString String
hi def link zivranChar Character
hi def link zivranUnclosed Error
hi def link zivranBadChar Error
hi def link zivranIllegal Error
hi def link zivranOutput Statement
hi def link zivranDeclare Keyword
hi def link zivranFunction Function
hi def link zivranType Type
hi def link zivranBoolean Boolean
hi def link zivranNumber Number
hi def link zivranConditional Conditional
hi def link zivranCondWord Conditional
hi def link zivranOrIf Conditional
hi def link zivranRepeat Repeat
hi def link zivranFlow Statement
hi def link zivranArrow Operator
hi def link zivranOperator Operator
hi def link zivranExprOperator Operator
hi def link zivranExprWord Operator
hi def link zivranDelimiter Delimiter

let b:current_syntax = "zivran"
let &cpo = s:cpo_save
unlet s:cpo_save
