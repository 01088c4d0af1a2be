import { Card, CardHeader, CardTitle } from "../ui/Card";

// Stands in for the home screen ("/") until it is built.
export function HomeScreen() {
  return (
    <div className="p-2">
      <Card>
        <CardHeader>
          <CardTitle>HomeScreen</CardTitle>
        </CardHeader>
      </Card>
    </div>
  );
}
