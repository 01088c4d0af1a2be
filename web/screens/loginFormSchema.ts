import { z } from "zod";

// An e-mail address: a local part of letters, digits and _ ' + - . that does
// not end in ' or a full stop, an at sign, then labels each ending in a full
// stop and a final part of two or more letters. No leading full stop and no
// two in a row anywhere. Letters are A to Z only: without the "u" flag the
// case-insensitive match does not fold other letters (such as the long s or
// the Kelvin sign) onto them.
export const EMAIL_ADDRESS = /^(?!\.)(?!.*\.\.)[A-Z0-9_'+\-.]*[A-Z0-9_+-]@(?:[A-Z0-9][A-Z0-9-]*\.)+[A-Z]{2,}$/i;

export const LOGIN_FORM_SCHEMA = z.object({
  email: z.string().min(1, "E-Mail ist ein Pflichfeld").regex(EMAIL_ADDRESS, "Ungültige E-Mail Adresse"),
  password: z.string().min(1, "Passwort ist ein Pflichfeld"),
});

export type LoginFormValues = z.infer<typeof LOGIN_FORM_SCHEMA>;

export const EMPTY_LOGIN_FORM: LoginFormValues = { email: "", password: "" };
