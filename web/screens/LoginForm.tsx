import { zodResolver } from "@hookform/resolvers/zod";
import { useNavigate, useRouter } from "@tanstack/react-router";
import { LoaderCircle } from "lucide-react";
import { useForm } from "react-hook-form";
import { showNotice } from "../shell/notices";
import { useAuthState } from "../session/authState";
import { useLogin } from "../session/useLogin";
import { Button } from "../ui/Button";
import { Form, FormControl, FormField, FormItem, FormLabel, FormMessage } from "../ui/Form";
import { Input } from "../ui/Input";
import { EMPTY_LOGIN_FORM, LOGIN_FORM_SCHEMA, type LoginFormValues } from "./loginFormSchema";
import { completeLogin, LOGIN_FAILED } from "./loginSteps";

// E-mail and password, tested from the first sending on; one login at a time.
export function LoginForm() {
  const [, setAuthState] = useAuthState();
  const navigate = useNavigate();
  const router = useRouter();
  const form = useForm<LoginFormValues>({
    resolver: zodResolver(LOGIN_FORM_SCHEMA),
    defaultValues: EMPTY_LOGIN_FORM,
    mode: "onSubmit",
    reValidateMode: "onChange",
  });
  const { login, isPending } = useLogin({
    onSuccess: (result) =>
      completeLogin(result, { setAuthState, showNotice, forgetHeldPages: () => router.clearCache(), navigate: (to) => void navigate({ to }) }),
    // Whatever failed, the user learns only that the login did not work.
    onError: () => showNotice("error", LOGIN_FAILED),
  });

  return (
    <Form {...form}>
      <form
        noValidate
        className="flex flex-col gap-4"
        onSubmit={form.handleSubmit(({ email, password }) => login({ username: email, password }))}
      >
        <FormField
          control={form.control}
          name="email"
          render={({ field }) => (
            <FormItem>
              <FormLabel>E-Mail</FormLabel>
              <FormControl>
                <Input type="email" placeholder="max.mustermann@beispiel.at" {...field} />
              </FormControl>
              <FormMessage />
            </FormItem>
          )}
        />
        <FormField
          control={form.control}
          name="password"
          render={({ field }) => (
            <FormItem>
              <FormLabel>Passwort</FormLabel>
              <FormControl>
                <Input type="password" {...field} />
              </FormControl>
              <FormMessage />
            </FormItem>
          )}
        />
        <Button type="submit" className="mt-2" disabled={isPending}>
          {isPending && <LoaderCircle className="animate-spin" />}
          Submit
        </Button>
      </form>
    </Form>
  );
}
