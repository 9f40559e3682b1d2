" Zivran scripts: the .zvr extension, or a first line "#!... ZVR-CLI ...".
autocmd BufNewFile,BufRead *.zvr setfiletype zivran
autocmd BufNewFile,BufRead * if getline(1) =~# '^#!.*\<ZVR-CLI\>' | setfiletype zivran | endif
