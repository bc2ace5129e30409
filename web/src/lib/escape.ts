// Escape closes what lies on top: a menu, a dialog (as its Cancel), a panel, the selection
// bubble. Each of them, while open, is a layer here; one window listener hands an Escape that no
// field or editor has taken (its default still allowed) to the layer opened last, and to it alone.
import { useLayoutEffect, useRef } from "react";

interface Layer {
  close: { current: () => void };
}

const layers: Layer[] = [];

function onKeyDown(e: KeyboardEvent): void {
  if (e.key !== "Escape" || e.defaultPrevented || e.isComposing) return;
  const top = layers[layers.length - 1];
  if (!top) return;
  e.preventDefault();
  top.close.current();
}

/** Opens a layer: an Escape calls `close` while no layer opened later is open. Returns its removal. */
export function openLayer(close: { current: () => void }): () => void {
  const layer: Layer = { close };
  layers.push(layer);
  if (layers.length === 1) window.addEventListener("keydown", onKeyDown);
  return () => {
    const i = layers.indexOf(layer);
    if (i !== -1) layers.splice(i, 1);
    if (layers.length === 0) window.removeEventListener("keydown", onKeyDown);
  };
}

/**
 * While `open`, this component's `close` is a layer that Escape closes. The layer opens in the
 * commit that shows it, so that an Escape pressed as soon as it appears reaches it.
 */
export function useEscape(open: boolean, close: () => void): void {
  const ref = useRef(close);
  ref.current = close;
  useLayoutEffect(() => (open ? openLayer(ref) : undefined), [open]);
}
