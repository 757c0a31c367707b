// The view state (what the companion shows, one immutable value replaced only when
// something in it changed), its subscribers, and the core's drawing of it.
import { isPoseId } from "../../shared/poses";
import type { DuoVisitState } from "../duo/duo-scheduler";
import type { EntranceEffect } from "../engine/away/edge-geometry";
import type { CharacterPainter } from "./character-painter";
import { characterScene } from "./character-scene";
import type { CompanionController } from "./companion-controller";
import type { ControllerParts } from "./controller-parts";
import { sameViewState, type ViewState } from "./view-state";

/**
 * The partner visit as drawn: while a visit runs with its partner loaded and no
 * reminder bubble shows (a reminder's bubble goes before the visit's lines).
 */
export function shownVisit(c: CompanionController): DuoVisitState | null {
  const state = c.duo.getState();
  if (!state || !c.duo.partnerPlayer || c.reminders.getBubbleText() !== null) return null;
  return state;
}

export class ViewPublisher {
  private view: ViewState;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly c: CompanionController,
    private readonly parts: ControllerParts,
    private readonly painter: CharacterPainter,
  ) {
    this.view = this.build();
  }

  get current(): ViewState {
    return this.view;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Publishes a new view state only when something the view draws changed. */
  publish(): void {
    const next = this.build();
    if (sameViewState(this.view, next)) return;
    this.view = next;
    for (const listener of [...this.listeners]) listener();
    this.paint();
  }

  /** The characters as the view state and the players show them now, drawn by the core. */
  paint(): void {
    const { c } = this;
    if (c.isDisposed) return;
    const partnerPlayer = c.duo.partnerPlayer;
    const { list, scene } = characterScene({
      view: this.view,
      main: c.player.getState(),
      sourceFacing: c.getSourceFacing,
      visit: shownVisit(c),
      partner: partnerPlayer && {
        state: () => partnerPlayer.getState(),
        size: c.duo.partnerSize(this.view.size),
        sourceFacing: (clip) =>
          isPoseId(clip) ? "right" : (c.duo.partnerCharacter?.manifest.facing ?? "right"),
      },
    });
    this.painter.paint(list, scene);
  }

  clear(): void {
    this.listeners.clear();
  }

  /** The shift and tilt of a character on its way in or out of sight, or none. */
  entrance(): EntranceEffect | null {
    const { away, handover } = this.c;
    const hidden = this.c.isHiddenAtEdge();
    if (hidden || away.cycle.isTransitioning) return away.entrance(hidden);
    const edge = this.parts.behaviour.edgeEffect;
    if (edge) return edge;
    return handover.isActive ? handover.handover.entrance : null;
  }

  private build(): ViewState {
    const { c } = this;
    return {
      visible: c.isAvatarVisible,
      touchable: c.takesPointer(),
      character: c.loadedCharacter,
      layout: c.getLayout(),
      size: this.parts.boundaries.companionSize,
      facing: c.movement.getSnapshot().direction,
      debug: c.isDebug(),
      bubbleText: c.reminders.getBubbleText() ?? shownVisit(c)?.bubbleText ?? null,
      bubbleActions: c.reminders.getBubbleActions(),
      entrance: this.entrance(),
    };
  }
}
