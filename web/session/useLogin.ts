import { useMutation } from "@tanstack/react-query";
import { apiClient } from "./service";
import type { LoginResponse, User } from "./serviceRecords";

export interface LoginRequest {
  username: string;
  password: string;
}

// Every member of the login answer, and the signed-in user.
export type LoginResult = LoginResponse & { user?: User };

async function login(request: LoginRequest): Promise<LoginResult> {
  const answer = await apiClient.POST<LoginResponse>("/auth/login", { body: request });
  if (answer.error) throw answer.error;
  if (!answer.data) throw new Error("The service sent no tokens");
  // The tokens are not stored yet, so this call names its bearer itself.
  const me = await apiClient.GET<User>("/me", { headers: { Authorization: `Bearer ${answer.data.accessToken}` } });
  if (me.error) throw me.error;
  return { ...answer.data, user: me.data };
}

export interface LoginHandlers {
  onSuccess: (result: LoginResult) => unknown;
  // Also gets a failure raised by onSuccess.
  onError: (failure: unknown) => unknown;
}

export interface LoginAction {
  login: (request: LoginRequest) => void;
  // From the start of a login until its handler has finished.
  isPending: boolean;
}

export function useLogin({ onSuccess, onError }: LoginHandlers): LoginAction {
  const mutation = useMutation({
    mutationFn: login,
    retry: false,
    onSuccess: async (result) => {
      await onSuccess(result);
    },
    onError: async (failure) => {
      await onError(failure);
    },
  });
  return { login: mutation.mutate, isPending: mutation.isPending };
}
