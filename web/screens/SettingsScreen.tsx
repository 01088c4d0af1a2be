import { Card, CardHeader, CardTitle } from "../ui/Card";

// Stands in for the settings screen ("/settings") until it is built.
export function SettingsScreen() {
  return (
    <div className="p-2">
      <Card>
        <CardHeader>
          <CardTitle>SettingsScreen</CardTitle>
        </CardHeader>
      </Card>
    </div>
  );
}
