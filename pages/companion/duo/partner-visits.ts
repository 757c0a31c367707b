// The controller's share of duo visits: keeps the partner loaded as the settings ask,
// keeps the scheduler configured with both characters, and holds an invitation made
// while the partner is still loading until it has loaded.
import type { LoadedCharacter } from "../../shared/characters/load-character";
import type { Size } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { Settings } from "../../shared/settings/settings-model";
import { Priority, type AnimationPlayer, type ClipMap } from "../engine/animation-player";
import { companionSize } from "../engine/boundaries";
import { DuoScheduler, type DuoTickContext, type DuoVisitState } from "./duo-scheduler";
import type { PartnerAvatar } from "./partner-loader";

/** What the partner visits need to know about the main character, read when needed. */
export interface MainCast {
  /** The avatar the settings ask for. */
  readonly chosenAvatarId: string;
  /** The avatar on screen (differs after a fallback or while a reminder brings another). */
  readonly loadedAvatarId: string;
  readonly name: string;
  readonly animations: readonly string[];
}

export interface PartnerVisitsDeps {
  readonly now: () => number;
  readonly random: () => number;
  /** Tagged "APP". */
  readonly log: PageLogger;
  readonly settings: () => Settings;
  readonly main: () => MainCast;
  readonly loadPartner: (avatarId: string) => Promise<PartnerAvatar>;
  readonly makePlayer: (clips: ClipMap) => AnimationPlayer;
  /** The partner came or went: the view redraws and the clock ticks. */
  readonly onPartnerChanged: () => void;
}

export interface Partner {
  readonly avatarId: string;
  readonly revision: number;
  readonly character: LoadedCharacter;
  readonly player: AnimationPlayer;
}

export class PartnerVisits {
  readonly scheduler: DuoScheduler;
  private partner: Partner | null = null;
  private token = 0;
  /** The load in flight, so the same request is not started twice. */
  private loading: { avatarId: string; revision: number } | null = null;
  /** The last load that failed, so it is reported once, not on every settings change. */
  private failed: { avatarId: string; revision: number } | null = null;
  private inviteWhenLoaded = false;

  constructor(private readonly deps: PartnerVisitsDeps) {
    this.scheduler = new DuoScheduler({ now: deps.now, random: deps.random });
  }

  get partnerCharacter(): LoadedCharacter | null {
    return this.partner?.character ?? null;
  }
  get partnerPlayer(): AnimationPlayer | null {
    return this.partner?.player ?? null;
  }
  get partnerAvatarId(): string | null {
    return this.partner?.avatarId ?? null;
  }
  get isLoading(): boolean {
    return this.loading !== null;
  }
  get isActive(): boolean {
    return this.scheduler.isActive;
  }
  getState(): DuoVisitState | null {
    return this.scheduler.getState();
  }

  /** The partner's render scale, as the main character's: its default scale × the scale setting. */
  partnerRenderScale(): number {
    const character = this.partner?.character;
    return character ? character.manifest.defaultScale * this.deps.settings().character.scale : 1;
  }

  /** The partner's box for layout; the main character's size without a partner. */
  partnerSize(mainSize: Size): Size {
    const character = this.partner?.character;
    if (!character) return mainSize;
    const { frameSize, defaultScale } = character.manifest;
    return companionSize(frameSize, defaultScale, this.deps.settings().character.scale);
  }

  /** The partner wanted now, or null for none. */
  private wantedPartner(): string | null {
    const { duo } = this.deps.settings();
    const main = this.deps.main();
    const id = duo.partnerCharacterId;
    if (!duo.enabled || id === null) return null;
    if (id === main.chosenAvatarId || id === main.loadedAvatarId) return null;
    return id;
  }

  /** After every settings application: load, keep or drop the partner; `revision` is the main avatar's. */
  sync(revision: number): void {
    const id = this.wantedPartner();
    if (id === null) {
      this.drop();
      this.inviteWhenLoaded = false;
      this.configure();
      return;
    }
    const partner = this.partner;
    if (partner && partner.avatarId === id && partner.revision === revision) {
      partner.player.setSpeed(this.deps.settings().character.animationSpeed);
      this.configure();
      return;
    }
    const same = (entry: { avatarId: string; revision: number } | null) =>
      entry !== null && entry.avatarId === id && entry.revision === revision;
    if (same(this.loading) || same(this.failed)) {
      this.configure();
      return;
    }
    if (partner && partner.avatarId !== id) this.scheduler.cancelVisit("partner-changed");
    void this.load(id, revision);
  }

  private async load(avatarId: string, revision: number): Promise<void> {
    const token = ++this.token;
    this.loading = { avatarId, revision };
    this.failed = null;
    let avatar: PartnerAvatar;
    let player: AnimationPlayer;
    try {
      avatar = await this.deps.loadPartner(avatarId);
      if (token !== this.token) return;
      player = this.deps.makePlayer(avatar.clips);
    } catch (error) {
      if (token !== this.token) return;
      this.loading = null;
      this.failed = { avatarId, revision };
      this.deps.log.warn(`Could not load duo partner avatar "${avatarId}"`, error);
      this.drop();
      this.configure();
      this.deps.onPartnerChanged();
      return;
    }
    this.loading = null;
    // The settings may have moved on while it loaded: the partner is now the main avatar.
    if (this.wantedPartner() !== avatarId) {
      this.drop();
      this.configure();
      return;
    }
    player.setSpeed(this.deps.settings().character.animationSpeed);
    player.play("idle", { priority: Priority.AMBIENT, force: true });
    this.partner = { avatarId, revision, character: avatar.character, player };
    this.configure();
    if (this.inviteWhenLoaded) {
      this.inviteWhenLoaded = false;
      this.scheduler.requestVisitNow();
    }
    this.deps.onPartnerChanged();
  }

  /** No partner: any visit ends and any load in flight is forgotten. */
  private drop(): void {
    this.token++;
    this.loading = null;
    if (this.partner) this.scheduler.cancelVisit("partner-dropped");
    this.partner = null;
  }

  /** Hands the scheduler both characters as they are now. */
  configure(): void {
    const settings = this.deps.settings();
    const main = this.deps.main();
    const partner = this.partner;
    this.scheduler.configure({
      settings: settings.duo,
      mainAvatarId: main.chosenAvatarId,
      mainAnimations: main.animations,
      partnerAnimations: partner ? [...partner.player.getAvailableNames()] : [],
      mainName: main.name,
      partnerName: partner?.character.manifest.name ?? "",
      partnerReady: partner !== null,
    });
  }

  cancel(reason: string): void {
    this.scheduler.cancelVisit(reason);
  }

  /**
   * "Invite partner now": ignored unless Duo Mode is on with a partner other than the main
   * avatar. Returns whether a visit was asked for or is waiting for the partner to load.
   */
  invite(): boolean {
    if (this.wantedPartner() === null) return false;
    if (this.scheduler.requestVisitNow()) return true;
    if (!this.scheduler.isActive && this.partner === null && this.loading !== null) {
      this.inviteWhenLoaded = true;
      return true;
    }
    return false;
  }

  tick(delta: number, context: DuoTickContext): DuoVisitState | null {
    return this.scheduler.tick(delta, context);
  }

  dispose(): void {
    this.scheduler.cancelVisit("dispose");
    this.drop();
    this.inviteWhenLoaded = false;
  }
}
