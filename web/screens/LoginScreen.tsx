import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "../ui/Card";
import { LoginForm } from "./LoginForm";

export function LoginScreen() {
  return (
    <div className="p-4">
      <Card>
        <CardHeader>
          <CardTitle>Login</CardTitle>
          <CardDescription>
            Gib Benutzername (E-Mail) und Passwort ein, um dich einzuloggen. Du bist eingeladen worden? Klick auf Registrieren um die
            Anmeldung abzuschließen.
          </CardDescription>
        </CardHeader>
        <CardContent>
          <LoginForm />
        </CardContent>
      </Card>
    </div>
  );
}
