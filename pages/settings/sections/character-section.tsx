// Character: who the companion is (the avatar picker and its flows), its size and speeds.
import { Row, SectionCard, Toggle } from "../components/controls";
import { Slider } from "../components/slider";
import { useSave, useSettings } from "../shell/page-context";
import { AvatarPicker } from "../avatar-flows/avatar-picker";

export function CharacterSection() {
  const { character } = useSettings();
  const save = useSave();
  return (
    <SectionCard title="Character">
      <Row label="Avatar" hint="Who lives on your desktop" stacked>
        <AvatarPicker />
      </Row>
      <Row label="Size">
        <PercentSlider
          label="Size"
          value={character.scale}
          range={{ min: 0.5, max: 3, step: 0.1 }}
          onCommit={(scale) => save({ character: { scale } })}
        />
      </Row>
      <Row label="Movement speed">
        <PercentSlider
          label="Movement speed"
          value={character.speedMultiplier}
          range={{ min: 0.25, max: 4, step: 0.25 }}
          onCommit={(speedMultiplier) => save({ character: { speedMultiplier } })}
        />
      </Row>
      <Row label="Animation speed">
        <PercentSlider
          label="Animation speed"
          value={character.animationSpeed}
          range={{ min: 0.25, max: 4, step: 0.25 }}
          onCommit={(animationSpeed) => save({ character: { animationSpeed } })}
        />
      </Row>
      <Row label="Autonomous behavior" hint="Wander and act on its own">
        <Toggle
          label="Autonomous behavior"
          checked={character.autonomousBehavior}
          onChange={(autonomousBehavior) => save({ character: { autonomousBehavior } })}
        />
      </Row>
    </SectionCard>
  );
}

function PercentSlider({
  label,
  value,
  range,
  onCommit,
}: {
  label: string;
  value: number;
  range: { min: number; max: number; step: number };
  onCommit: (value: number) => void;
}) {
  return (
    <Slider label={label} value={value} range={range} unit="%" scale={100} onCommit={onCommit} />
  );
}
