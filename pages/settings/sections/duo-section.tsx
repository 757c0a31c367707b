import { Button, Choice, Row, SectionCard, Toggle } from "../components/controls";
import { Slider } from "../components/slider";
import { usePage, useSave, useSettings } from "../shell/page-context";
import { useAvatars } from "../shell/use-avatars";

const NO_PARTNER = "";

export function DuoSection() {
  const { duo, character } = useSettings();
  const save = useSave();
  const { deps } = usePage();
  const partners = useAvatars().filter((a) => a.id !== character.characterId);
  const partnerListed = partners.some((p) => p.id === duo.partnerCharacterId);
  const canInvite =
    duo.enabled && (duo.allowChat || duo.allowTeasing || duo.allowFlyTogether) && partnerListed;

  const invite = async () => {
    try {
      await deps.bridge.emit("duo:invite-now");
    } catch (error) {
      deps.logger("APP").warn("Could not invite the partner", error);
    }
  };

  return (
    <SectionCard title="Duo Mode (Optional)">
      <Row
        label="Enable Duo Companion Mode"
        hint="A second character periodically drops by for a short playful visit"
      >
        <Toggle
          label="Enable Duo Companion Mode"
          checked={duo.enabled}
          onChange={(v) => save({ duo: { enabled: v } })}
        />
      </Row>
      <Row
        label="Partner avatar"
        htmlFor="duo-partner"
        hint={
          partners.length === 0
            ? "Install or import another avatar to use Duo Mode"
            : "Who visits your main companion"
        }
      >
        <Choice
          id="duo-partner"
          value={partnerListed ? (duo.partnerCharacterId ?? NO_PARTNER) : NO_PARTNER}
          options={[
            { value: NO_PARTNER, label: "Select a partner" },
            ...partners.map((p) => ({ value: p.id, label: p.name })),
          ]}
          onChange={(id) => save({ duo: { partnerCharacterId: id === NO_PARTNER ? null : id } })}
        />
      </Row>
      <Row label="Visit interval" hint="How often your partner drops by">
        <Slider
          label="Visit interval"
          value={duo.intervalMinutes}
          range={{ min: 2, max: 120, step: 1 }}
          unit=" min"
          onCommit={(intervalMinutes) => save({ duo: { intervalMinutes } })}
        />
      </Row>
      <Row label="Visit duration" hint="How long each duo interaction lasts">
        <Slider
          label="Visit duration"
          value={duo.durationSeconds}
          range={{ min: 10, max: 90, step: 5 }}
          unit=" s"
          onCommit={(durationSeconds) => save({ duo: { durationSeconds } })}
        />
      </Row>
      <Row
        label="Friendly chats & hangouts"
        hint="Include casual chats, coffee breaks, and cozy hangouts"
      >
        <Toggle
          label="Friendly chats & hangouts"
          checked={duo.allowChat}
          onChange={(v) => save({ duo: { allowChat: v } })}
        />
      </Row>
      <Row
        label="Playful teasing & banter"
        hint="Include cheeky teasing skits alongside friendly chats"
      >
        <Toggle
          label="Playful teasing & banter"
          checked={duo.allowTeasing}
          onChange={(v) => save({ duo: { allowTeasing: v } })}
        />
      </Row>
      <Row
        label="Fly / roam together"
        hint="Allow flying together when at least one character has a fly pose"
      >
        <Toggle
          label="Fly / roam together"
          checked={duo.allowFlyTogether}
          onChange={(v) => save({ duo: { allowFlyTogether: v } })}
        />
      </Row>
      <Row label="Test visit" hint="Trigger an immediate duo visit on the desktop">
        <Button disabled={!canInvite} onClick={invite}>
          Invite partner now
        </Button>
      </Row>
    </SectionCard>
  );
}
