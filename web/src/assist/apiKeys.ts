// API keys by server origin. A key is kept in memory for the session and stored in the system
// keyring (the shell's secret store) when there is one; it is never written to local storage.
// A key is only ever handed out for the origin it was saved under.

export interface SecretStore {
  /** The secret of an origin, or null when none is stored; rejects when the keyring cannot be reached. */
  get(origin: string): Promise<string | null>;
  set(origin: string, secret: string): Promise<void>;
  delete(origin: string): Promise<void>;
}

export class ApiKeys {
  readonly #store: SecretStore | null;
  /** Keys known this session ("" = none), by origin. */
  readonly #known = new Map<string, string>();
  /** Keyring look-ups in flight, by origin. */
  readonly #lookups = new Map<string, Promise<string>>();

  constructor(store: SecretStore | null) {
    this.#store = store;
  }

  /** The key known this session for an origin, without asking the keyring. */
  known(origin: string): string | undefined {
    return this.#known.get(origin);
  }

  /**
   * The key of an origin ("" when none): from memory, else from the keyring (one look-up at a
   * time per origin). A failed look-up gives "" and is tried again next time.
   */
  keyFor(origin: string): Promise<string> {
    const k = this.#known.get(origin);
    if (k !== undefined) return Promise.resolve(k);
    const pending = this.#lookups.get(origin);
    if (pending) return pending;
    if (!this.#store) return Promise.resolve("");
    const p = this.#store.get(origin).then(
      (v) => {
        this.#lookups.delete(origin);
        if (!this.#known.has(origin)) this.#known.set(origin, v ?? "");
        return this.#known.get(origin)!;
      },
      () => {
        this.#lookups.delete(origin);
        return this.#known.get(origin) ?? "";
      },
    );
    this.#lookups.set(origin, p);
    return p;
  }

  /**
   * Sets an origin's key for the session and stores it in the keyring (an empty key is removed
   * from it). Resolves true when the keyring did it, false when the key lives in memory only.
   */
  async save(origin: string, key: string): Promise<boolean> {
    this.#known.set(origin, key);
    if (!this.#store) return false;
    try {
      if (key === "") await this.#store.delete(origin);
      else await this.#store.set(origin, key);
      return true;
    } catch {
      return false;
    }
  }

  /**
   * A key found in the stored settings of an older version, for the stored base URL's origin.
   * A key already in the keyring wins; otherwise the found key is used and moved into the
   * keyring. Resolves true once the keyring holds the origin's key (the found copy may then go).
   */
  adoptStored(origin: string, key: string): Promise<boolean> {
    const store = this.#store;
    const use = (k: string) => {
      if (!this.#known.has(origin)) this.#known.set(origin, k);
    };
    if (!store) {
      use(key);
      return Promise.resolve(false);
    }
    let moved = false;
    const p = store
      .get(origin)
      .then(async (inStore) => {
        if (inStore !== null && inStore !== "") {
          use(inStore);
          moved = true;
          return;
        }
        use(key);
        await store.set(origin, key);
        moved = true;
      })
      .catch(() => use(key))
      .then(() => {
        this.#lookups.delete(origin);
        return this.#known.get(origin) ?? "";
      });
    this.#lookups.set(origin, p);
    return p.then(() => moved);
  }
}
