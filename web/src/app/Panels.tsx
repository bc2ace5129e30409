// The panels that lie over the window: language packages, lint settings, the assistant's
// settings, explain popover and edit panel.
import { AssistEditPanel } from "../assist/AssistEditPanel";
import { AssistSettingsPanel } from "../assist/AssistSettingsPanel";
import { ExplainPopover } from "../assist/ExplainPopover";
import { LanguagePackagesPanel } from "../langpacks/LanguagePackagesPanel";
import { LintSettingsPanel } from "../lint/LintSettingsPanel";

export function Panels() {
  return (
    <>
      <LanguagePackagesPanel />
      <LintSettingsPanel />
      <AssistSettingsPanel />
      <ExplainPopover />
      <AssistEditPanel />
    </>
  );
}
