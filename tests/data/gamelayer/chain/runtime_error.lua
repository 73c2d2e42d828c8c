answer = 42
local nothing = nil
broken = nothing.field
