-- Opens each script named in ZVR_FILES (separated by newlines) in headless
-- Neovim with ZVR-CLI lsp attached through the built-in client (the 0.7
-- API: vim.lsp.start_client and vim.lsp.buf_attach_client), waits for the
-- diagnostics of each, and writes one JSON line per script to ZVR_OUT:
-- {"file": ..., "received": true|false, "diagnostics": [{lnum, severity, message}]}.
-- Every wait is bounded, and the editor quits whatever happens.
local program = os.getenv('ZVR_CLI')
local out = assert(io.open(os.getenv('ZVR_OUT'), 'w'))
local ok, failure = pcall(function()
  local received = {}
  local client_id = vim.lsp.start_client({
    name = 'zvr',
    cmd = { program, 'lsp' },
    root_dir = vim.fn.getcwd(),
    handlers = {
      ['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
        received[vim.uri_to_bufnr(result.uri)] = true
        return vim.lsp.handlers['textDocument/publishDiagnostics'](err, result, ctx, config)
      end,
    },
  })
  assert(client_id, 'the client did not start')
  for file in string.gmatch(os.getenv('ZVR_FILES'), '[^\n]+') do
    vim.cmd('edit ' .. vim.fn.fnameescape(file))
    local buf = vim.api.nvim_get_current_buf()
    vim.lsp.buf_attach_client(buf, client_id)
    vim.wait(10000, function() return received[buf] end, 20)
    local diags = {}
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      table.insert(diags, { lnum = d.lnum, severity = d.severity, message = d.message })
    end
    out:write(vim.fn.json_encode({ file = file, received = received[buf] == true, diagnostics = diags }), '\n')
  end
  vim.lsp.stop_client(client_id)
end)
if not ok then out:write(vim.fn.json_encode({ failure = tostring(failure) }), '\n') end
out:close()
vim.cmd('qa!')
