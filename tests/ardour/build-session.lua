-- Builds a session the way a user would in the editor: a new session at the given
-- rate and tempo, one MIDI track with Slivver as its instrument, and a preset loaded
-- into the plug-in, so that Ardour itself stores the plug-in's state in the session.
--   ardour7-lua build-session.lua FOLDER NAME FORMAT RATE TEMPO PRESET
-- FORMAT is "lv2" or "vst3"; PRESET is the label of a preset of that format, or "-"
-- for none.
local folder, name, format, rate, tempo, preset = arg[1], arg[2], arg[3], tonumber(arg[4]), tonumber(arg[5]), arg[6]

local function fail(message)
    print("build-session: " .. message)
    os.exit(1)
end

-- The dummy backend needs no sound card; Ardour hides it unless asked.
ARDOUR.config():set_hide_dummy_backend(false)
if AudioEngine:set_backend("None (Dummy)", "", "") == nil then fail("no dummy backend") end
AudioEngine:set_sample_rate(rate)
if AudioEngine:start(false) ~= 0 then fail("the audio engine did not start") end

if create_session(folder, name, rate) == nil then fail("could not create the session") end

local map = Temporal.TempoMap.fetch_writable()
map:set_tempo(Temporal.Tempo(tempo, tempo, 4), Temporal.timepos_t(0))
Temporal.TempoMap.update(map)

local info
if format == "vst3" then
    info = ARDOUR.LuaAPI.new_plugin_info("ABCDEF019182FAEB516C6C6E536C7672", ARDOUR.PluginType.VST3)
else
    info = ARDOUR.LuaAPI.new_plugin_info("https://quillon.audio/plugins/slivver", ARDOUR.PluginType.LV2)
end
if info:isnil() then fail("Slivver (" .. format .. ") was not found") end

local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
                                      ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), false, info, nil, nil, 1,
                                      "Slivver", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true,
                                      false)
local track = tracks:front()
if track == nil then fail("no MIDI track") end

if preset ~= "-" then
    local plugin = track:nth_plugin(0):to_insert():plugin(0)
    local record = plugin:preset_by_label(preset)
    if record == nil then fail("no preset labelled " .. preset) end
    if not plugin:load_preset(record) then fail("the preset did not load") end
end

print("build-session: " .. format .. " track " .. track:name() .. ", preset " .. preset)
Session:save_state("", false, false, false)
close_session()
