// The panels that lie over the window: language packages, lint settings, the assistant's
// settings, explain popover and edit panel.
import { AssistEditPanel } from "../assist/view/AssistEditPanel";
import { AssistSettingsPanel } from "../assist/view/AssistSettingsPanel";
import { ExplainPopover } from "../assist/view/ExplainPopover";
import { LanguagePackagesPanel } from "../langpacks/view/LanguagePackagesPanel";
import { LintSettingsPanel } from "../lint/view/LintSettingsPanel";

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
