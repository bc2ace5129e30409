// The list of language packages with their extensions, each added or removed with one button.
import { useApp, useAppState } from "../../window/context";
import { Modal, PanelHead } from "../../ui/Modal";
import { LANGUAGE_PACKS } from "../../model/langpacks";
import { setLanguagePackagesOpen, setPackInstalled } from "../flows";

export function LanguagePackagesPanel() {
  const app = useApp();
  const open = useAppState((s) => s.langPacksOpen);
  const installed = useAppState((s) => s.settings.langpacks);
  if (!open) return null;
  const close = () => setLanguagePackagesOpen(app, false);
  const count = LANGUAGE_PACKS.filter((p) => installed.includes(p.id)).length;
  return (
    <Modal className="langpacks" label="Language Packages" onClose={close}>
      <PanelHead title="Language Packages" onClose={close} />
      <div className="modal-body">
        <div className="langpacks-count">
          {count} of {LANGUAGE_PACKS.length} installed
        </div>
        {LANGUAGE_PACKS.map((p) => {
          const on = installed.includes(p.id);
          return (
            <div className="langpack-row" key={p.id} data-pack={p.id}>
              <span className="langpack-name">{p.name}</span>
              <span className="langpack-exts">{p.extensions.map((e) => `.${e}`).join("  ")}</span>
              <button className={on ? "btn" : "btn primary"} onClick={() => setPackInstalled(app, p.id, !on)}>
                {on ? "Remove" : "Add"}
              </button>
            </div>
          );
        })}
      </div>
    </Modal>
  );
}
