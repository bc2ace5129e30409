// Starting and cancelling assistant requests: one counter of request ids for the page, one
// channel per request, and the API key of the request's server looked up as it starts.
import * as backend from "../bridge/backend";
import { Channel } from "../shell";
import { errorText } from "../lib/errorText";
import type { AssistEvent } from "../lib/types";
import { originOf, type AssistSettings } from "./config";
import type { ApiKeys } from "./apiKeys";

export interface AssistRequestFields {
  kind: "explain" | "fix" | "edit";
  language: string;
  code: string;
  context?: string;
  instruction?: string;
  settings: AssistSettings;
}

export interface AssistHandlers {
  onDelta(text: string): void;
  onDone(text: string): void;
  onError(message: string): void;
}

export class AssistClient {
  readonly #keys: ApiKeys;
  #nextId = 1;
  /** The last issued id (0 before the first request). */
  lastId = 0;
  /** Requests waiting for their key, by id; true once cancelled (they are then never sent). */
  readonly #waiting = new Map<number, boolean>();

  constructor(keys: ApiKeys) {
    this.#keys = keys;
  }

  /** Starts a request and returns its id at once; the events reach the handlers in order. */
  start(request: AssistRequestFields, handlers: AssistHandlers): number {
    const id = this.#nextId++;
    this.lastId = id;
    this.#waiting.set(id, false);
    void this.#send(id, request, handlers);
    return id;
  }

  async #send(id: number, r: AssistRequestFields, handlers: AssistHandlers): Promise<void> {
    // The key is the one stored for this request's server, never another server's.
    const apiKey = await this.#keys.keyFor(originOf(r.settings.base_url));
    const cancelled = this.#waiting.get(id);
    this.#waiting.delete(id);
    if (cancelled) return;
    let channel: Channel<AssistEvent>;
    try {
      channel = new Channel<AssistEvent>((event) => {
        if (event.type === "delta") handlers.onDelta(event.text);
        else if (event.type === "done") handlers.onDone(event.text);
        else handlers.onError((event as { message?: unknown }).message as string);
      });
    } catch (e) {
      handlers.onError(errorText(e));
      return;
    }
    try {
      await backend.assist({
        id,
        kind: r.kind,
        language: r.language,
        code: r.code,
        context: r.context ?? "",
        instruction: r.instruction ?? "",
        config: {
          base_url: r.settings.base_url,
          model: r.settings.model,
          api_key: apiKey,
          temperature: r.settings.temperature,
        },
        onEvent: channel,
      });
    } catch (e) {
      handlers.onError(errorText(e));
    } finally {
      // The call answers once the request has ended and its last event was sent.
      channel.close();
    }
  }

  /** Asks the back end to stop a request; not awaited, failures ignored. */
  cancel(id: number): void {
    if (id <= 0) return;
    if (this.#waiting.has(id)) this.#waiting.set(id, true);
    backend.assistCancel(id).catch(() => {});
  }
}
