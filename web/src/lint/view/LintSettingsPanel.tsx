// The lint settings: Python rule groups, the long-line limit, rules to ignore, and which
// languages get style warnings.
import { useState } from "react";
import { useApp, useAppState } from "../../window/context";
import { Modal, PanelHead, SaveCancel } from "../../ui/Modal";
import { toggleStyleLint } from "../../store/preferences";
import { closeLintSettings, saveLintSettings } from "../flows";
import {
  LINE_LENGTH_MAX,
  LINE_LENGTH_MIN,
  PYTHON_RULE_GROUPS,
  STYLE_LANGUAGES,
  toggleGroup,
  valueFromForm,
  type LintForm,
} from "../lintSettings";

export function LintSettingsPanel() {
  const form = useAppState((s) => s.lintSettings);
  return form ? <LintSettingsBody initial={form} /> : null;
}

function LintSettingsBody({ initial }: { initial: LintForm }) {
  const app = useApp();
  const styleOn = useAppState((s) => s.settings.styleLint);
  const [form, setForm] = useState(initial);
  const close = () => closeLintSettings(app);
  const set = (patch: Partial<LintForm>) => setForm((f) => ({ ...f, ...patch }));
  return (
    <Modal className="lint-settings" label="Lint Settings" onClose={close}>
      <PanelHead title="Lint Settings" onClose={close} />
      <div className="modal-body">
        <p className="modal-note">
          Shared by both shells via ~/.vorpane/settings.json. Rule codes lead every squiggle's message, so anything here
          can also be silenced by code below.
        </p>
        <div className="modal-section">Python style rules</div>
        {PYTHON_RULE_GROUPS.map((g) => (
          <label className="check-row" key={g.code} title={g.description}>
            <input
              type="checkbox"
              checked={!form.uncheckedGroups.includes(g.code)}
              onChange={(e) => setForm((f) => toggleGroup(f, g.code, e.target.checked))}
            />
            <code>{g.code}</code>
            <span>{g.title}</span>
          </label>
        ))}
        <div className="check-row">
          <label>
            <input type="checkbox" checked={form.longLines} onChange={(e) => set({ longLines: e.target.checked })} />
            <code>E501</code>
          </label>
          <span>Long lines, over</span>
          <input
            className="field number"
            type="number"
            aria-label="Line length"
            min={LINE_LENGTH_MIN}
            max={LINE_LENGTH_MAX}
            disabled={!form.longLines}
            value={form.lineLength}
            onChange={(e) => set({ lineLength: e.target.value })}
          />
          <span>characters</span>
        </div>
        <label className="field-row">
          <span>Ignored rules</span>
          <input
            className="field"
            spellCheck={false}
            placeholder="e.g. E711, SC2086 — codes or prefixes, comma-separated"
            value={form.ignoredRules}
            onChange={(e) => set({ ignoredRules: e.target.value })}
          />
        </label>
        <div className="modal-section">
          Style warnings (formatter drift)
          <button className={styleOn ? "btn toggle on" : "btn toggle"} onClick={() => toggleStyleLint(app)}>
            {styleOn ? "On" : "Off"}
          </button>
        </div>
        <div className="style-langs">
          {STYLE_LANGUAGES.map((l) => (
            <label className="check-row" key={l}>
              <input
                type="checkbox"
                disabled={!styleOn}
                checked={!form.styleOff.includes(l)}
                onChange={(e) =>
                  set({ styleOff: e.target.checked ? form.styleOff.filter((x) => x !== l) : [...form.styleOff, l] })
                }
              />
              <span>{l}</span>
            </label>
          ))}
        </div>
      </div>
      <SaveCancel onCancel={close} onSave={() => void saveLintSettings(app, valueFromForm(form))} />
    </Modal>
  );
}
