import { Card, CardHeader, CardTitle } from "../ui/Card";

// Stands in for the login screen ("/login") until it is built.
export function LoginScreen() {
  return (
    <div className="p-2">
      <Card>
        <CardHeader>
          <CardTitle>LoginScreen</CardTitle>
        </CardHeader>
      </Card>
    </div>
  );
}
