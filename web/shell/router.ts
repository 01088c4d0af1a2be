import { createAppRouter } from "../routes/createAppRouter";

// The page's one router, made when the script starts.
export const router = createAppRouter();
