-- Opens a saved session, which restores its plug-ins from their stored state, and
-- saves it again, so that Ardour writes that state in its own form.
--   ardour7-lua resave-session.lua FOLDER NAME
local folder, name = arg[1], arg[2]

ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
if AudioEngine:start(false) ~= 0 then
    print("resave-session: the audio engine did not start")
    os.exit(1)
end
if load_session(folder, name) == nil then
    print("resave-session: could not open the session")
    os.exit(1)
end
Session:save_state("", false, false, false)
close_session()
