// The Files panel's tree of the root folder. The root is listed each time the panel is shown and
// whenever the root changes; a directory is listed the first time it opens, once for the life of
// its row. A failed listing shows no rows.
import { useEffect, useRef, useState } from "react";
import * as backend from "../../bridge/backend";
import type { DirEntry } from "../../lib/types";
import { useApp } from "../../window/context";
import { openPath } from "../files";

export function FileTree({ root }: { root: string }) {
  const [entries, setEntries] = useState<DirEntry[]>([]);
  useEffect(() => {
    let live = true;
    setEntries([]);
    backend.listDir(root).then(
      (list) => live && setEntries(list),
      () => live && setEntries([]),
    );
    return () => {
      live = false;
    };
  }, [root]);
  return (
    <div className="file-tree" role="tree">
      {entries.map((e) => (
        <TreeRow key={e.path} entry={e} depth={0} />
      ))}
    </div>
  );
}

function TreeRow({ entry, depth }: { entry: DirEntry; depth: number }) {
  const app = useApp();
  const [open, setOpen] = useState(false);
  const [children, setChildren] = useState<DirEntry[] | null>(null);
  const listed = useRef(false);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const click = () => {
    if (!entry.is_dir) {
      void openPath(app, entry.path);
      return;
    }
    setOpen((o) => !o);
    if (listed.current) return;
    listed.current = true;
    backend.listDir(entry.path).then(
      (list) => alive.current && setChildren(list),
      () => alive.current && setChildren([]),
    );
  };

  return (
    <>
      <div
        className={entry.is_dir ? "dock-row tree-row dir" : "dock-row tree-row file"}
        role="treeitem"
        aria-expanded={entry.is_dir ? open : undefined}
        title={entry.path}
        style={{ paddingLeft: 8 + 12 * depth }}
        onClick={click}
      >
        <span className={open ? "chevron open" : "chevron"}>{entry.is_dir ? "›" : ""}</span>
        <span className="dot" />
        <span className="tree-name">{entry.name}</span>
      </div>
      {open && children?.map((c) => <TreeRow key={c.path} entry={c} depth={depth + 1} />)}
    </>
  );
}
