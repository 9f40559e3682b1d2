-- Opens each script named in ZVR_FILES (separated by newlines) in headless
-- Neovim with ZVR-CLI lsp attached through the built-in client (the 0.7
-- API: vim.lsp.start_client and vim.lsp.buf_attach_client), waits for the
-- diagnostics of each, and writes one JSON line per script to ZVR_OUT:
-- {"file": ..., "received": true|false, "diagnostics": [{lnum, col, end_col, severity, message}]}.
-- Then, on the script named in ZVR_NAMES, it asks the server through
-- Neovim's own client (vim.lsp.buf_request_sync) for a definition, the
-- references, a rename and the formatting, applies the edits to the buffer
-- (which sends them back as incremental changes) and writes a line per
-- step: {"step": ..., ...}.
-- Every wait is bounded, and the editor quits whatever happens.
local program = os.getenv('ZVR_CLI')
local out = assert(io.open(os.getenv('ZVR_OUT'), 'w'))
local function emit(row) out:write(vim.fn.json_encode(row), '\n') end

local ok, failure = pcall(function()
  local received = {}   -- buffer -> true once diagnostics came
  local published = {}  -- buffer -> the version of the last diagnostics
  local client_id = vim.lsp.start_client({
    name = 'zvr',
    cmd = { program, 'lsp' },
    root_dir = vim.fn.getcwd(),
    handlers = {
      ['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
        local buf = vim.uri_to_bufnr(result.uri)
        received[buf] = true
        published[buf] = result.version
        return vim.lsp.handlers['textDocument/publishDiagnostics'](err, result, ctx, config)
      end,
    },
  })
  assert(client_id, 'the client did not start')

  local function diagnostics(buf)
    local diags = {}
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      table.insert(diags, { lnum = d.lnum, col = d.col, end_col = d.end_col, severity = d.severity, message = d.message })
    end
    return diags
  end

  local function open(file)
    vim.cmd('edit ' .. vim.fn.fnameescape(file))
    local buf = vim.api.nvim_get_current_buf()
    vim.lsp.buf_attach_client(buf, client_id)
    vim.wait(10000, function() return received[buf] end, 20)
    return buf
  end

  for file in string.gmatch(os.getenv('ZVR_FILES'), '[^\n]+') do
    local buf = open(file)
    emit({ file = file, received = received[buf] == true, diagnostics = diagnostics(buf) })
  end

  local buf = open(os.getenv('ZVR_NAMES'))
  local uri = vim.uri_from_bufnr(buf)
  -- The one answer of our client to a request, or its error.
  local function ask(method, params)
    params.textDocument = { uri = uri }
    local answers = vim.lsp.buf_request_sync(buf, method, params, 5000) or {}
    local answer = answers[client_id] or {}
    assert(not answer.err and not answer.error, method .. ': ' .. vim.inspect(answer.err or answer.error))
    return answer.result
  end
  local function at(line, character) return { position = { line = line, character = character } } end
  local function lines() return vim.api.nvim_buf_get_lines(buf, 0, -1, false) end
  -- Waits for the server's diagnostics of the buffer as it stands.
  local function synced()
    return vim.wait(10000, function() return published[buf] == vim.lsp.util.buf_versions[buf] end, 20)
  end

  local function start_of(location)
    if location[1] then location = location[1] end  -- a list of one
    return { location.range.start.line, location.range.start.character }
  end
  emit({ step = 'diagnostics', diagnostics = diagnostics(buf) })
  emit({ step = 'definition', at = start_of(ask('textDocument/definition', at(3, 3))) })
  local refs = {}
  local params = at(1, 7)
  params.context = { includeDeclaration = true }
  for _, r in ipairs(ask('textDocument/references', params)) do table.insert(refs, start_of(r)) end
  table.sort(refs, function(a, b) return a[1] < b[1] or (a[1] == b[1] and a[2] < b[2]) end)
  emit({ step = 'references', at = refs })

  params = at(1, 7)
  params.newName = 'total'
  vim.lsp.util.apply_workspace_edit(ask('textDocument/rename', params), 'utf-16')
  emit({ step = 'rename', lines = lines(), synced = synced() })

  local edits = ask('textDocument/formatting', { options = { tabSize = 4, insertSpaces = true } })
  vim.lsp.util.apply_text_edits(edits, buf, 'utf-16')
  emit({ step = 'formatting', lines = lines(), synced = synced() })
  -- The server's text follows the buffer: its answers match the new lines.
  emit({ step = 'definition after the edits', at = start_of(ask('textDocument/definition', at(4, 11))) })
  emit({ step = 'diagnostics after the edits', diagnostics = diagnostics(buf) })
  vim.lsp.stop_client(client_id)
end)
if not ok then emit({ failure = tostring(failure) }) end
out:close()
vim.cmd('qa!')
