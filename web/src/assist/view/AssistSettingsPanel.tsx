// The assistant settings: the server, the model, the API key of that server and the
// temperature. The panel edits a copy; keys are shown and kept per server origin.
import { useEffect, useState } from "react";
import { useApp, useAppState } from "../../window/context";
import { Modal, PanelHead, SaveCancel } from "../../ui/Modal";
import { DEFAULT_BASE_URL, PRESETS, originOf, parseTemperature, type AssistSettings } from "../config";
import { apiKeys, saveAssistSettings, setAssistSettingsOpen } from "../flows";

export function AssistSettingsPanel() {
  const open = useAppState((s) => s.assistSettingsOpen);
  const settings = useAppState((s) => s.assist);
  return open ? <SettingsBody initial={settings} /> : null;
}

function SettingsBody({ initial }: { initial: AssistSettings }) {
  const app = useApp();
  const [baseUrl, setBaseUrl] = useState(initial.base_url);
  const [model, setModel] = useState(initial.model);
  const [temperature, setTemperature] = useState(String(initial.temperature));
  // Keys typed in this panel, and keys looked up for the servers it showed, by origin.
  const [typed, setTyped] = useState<Map<string, string>>(() => new Map());
  const [looked, setLooked] = useState<Map<string, string>>(() => new Map());
  const origin = originOf(baseUrl);
  const close = () => setAssistSettingsOpen(app, false);

  useEffect(() => {
    let live = true;
    void apiKeys(app)
      .keyFor(origin)
      .then((k) => live && setLooked((m) => new Map(m).set(origin, k)));
    return () => {
      live = false;
    };
  }, [app, origin]);

  const key = typed.get(origin) ?? looked.get(origin) ?? "";
  const save = () => {
    const settings = { base_url: baseUrl, model, temperature: parseTemperature(temperature) };
    void saveAssistSettings(app, settings, typed);
  };
  return (
    <Modal className="assist-settings" label="AI Assist" onClose={close}>
      <PanelHead title="AI Assist" onClose={close} />
      <div className="modal-body">
        <p className="modal-note">
          Local-first: defaults to a model on your machine via Ollama. Any OpenAI-compatible backend works. Your key is
          stored in the system keyring and sent only to the server it was saved for.
        </p>
        <div className="preset-row">
          {PRESETS.map((p) => (
            <button
              key={p.id}
              className="btn"
              onClick={() => {
                setBaseUrl(p.base_url);
                setModel(p.model);
              }}
            >
              {p.label}
            </button>
          ))}
        </div>
        <label className="field-row">
          <span>Base URL</span>
          <input
            className="field"
            spellCheck={false}
            placeholder={DEFAULT_BASE_URL}
            value={baseUrl}
            onChange={(e) => setBaseUrl(e.target.value)}
          />
        </label>
        <label className="field-row">
          <span>Model</span>
          <input
            className="field"
            spellCheck={false}
            placeholder="qwen2.5:14b"
            value={model}
            onChange={(e) => setModel(e.target.value)}
          />
        </label>
        <label className="field-row">
          <span>API key</span>
          <input
            className="field"
            type="password"
            autoComplete="off"
            placeholder="(none for local)"
            value={key}
            onChange={(e) => setTyped((m) => new Map(m).set(origin, e.target.value))}
          />
        </label>
        <label className="field-row">
          <span>Temperature</span>
          <input
            className="field number"
            type="number"
            min={0}
            max={1}
            step={0.1}
            value={temperature}
            onChange={(e) => setTemperature(e.target.value)}
          />
        </label>
      </div>
      <SaveCancel onCancel={close} onSave={save} />
    </Modal>
  );
}
