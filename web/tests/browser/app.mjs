// Reading and driving the application's page in browser tests.

export const DEMO_TEXT = [
  'import { useMemo } from "react";',
  "",
  "export function total(files: File[]) {",
  "  return files.reduce((n, f) => n + f.size, 0);",
  "}",
].join("\n");

export const tabNames = (page) => page.locator(".tab .tab-name").allTextContents();
export const activeTabName = (page) => page.locator(".tab.active .tab-name").textContent();
/** The editor's document (its text area holds only the lines around the view). */
export const editorText = (page) =>
  page.evaluate(() => {
    const ta = document.querySelector("textarea.editor");
    return ta.editorDocument ? ta.editorDocument.state().text : ta.value;
  });
export const toast = async (page) =>
  (await page.locator(".toast").count()) ? page.locator(".toast").textContent() : null;
export const statusBar = (page) => page.locator(".statusbar").innerText();

export async function openMenu(page, category) {
  await page.locator(".menu-name", { hasText: new RegExp(`^${category}$`) }).click();
}

/** Runs a menu entry; the entry's title is matched exactly. */
export async function runMenu(page, category, title) {
  await openMenu(page, category);
  await page.locator(".menu-item", { has: page.locator(`span:text-is(${JSON.stringify(title)})`) }).click();
}

/** The entries of a menu: [{title, enabled}] (the menu is left closed). */
export async function menuEntries(page, category) {
  await openMenu(page, category);
  const items = page.locator(".menu-list .menu-item");
  const out = [];
  for (let i = 0; i < (await items.count()); i++) {
    const item = items.nth(i);
    out.push({ title: await item.locator("span").first().textContent(), enabled: await item.isEnabled() });
  }
  await openMenu(page, category);
  return out;
}

/** Replaces the editor's whole text by typing. */
export async function setEditorText(page, text) {
  const ta = page.locator("textarea.editor");
  await ta.focus();
  await page.keyboard.press("Control+a");
  if (text === "") await page.keyboard.press("Backspace");
  else await page.keyboard.insertText(text);
}

export async function closeTabNamed(page, name) {
  await page
    .locator(".tab", { has: page.locator(`.tab-name:text-is(${JSON.stringify(name)})`) })
    .locator(".tab-close")
    .click({ force: true });
}

export async function clickTab(page, name) {
  await page.locator(".tab", { has: page.locator(`.tab-name:text-is(${JSON.stringify(name)})`) }).click();
}

export const rootStyle = (page, prop) =>
  page.evaluate((p) => getComputedStyle(document.documentElement).getPropertyValue(p).trim(), prop);

export const storageValue = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
