import { createRootRouteWithContext, createRoute } from "@tanstack/react-router";
import { HomeScreen } from "../screens/HomeScreen";
import { LoginScreen } from "../screens/LoginScreen";
import { SettingsScreen } from "../screens/SettingsScreen";
import { loadRouteSettings } from "./loadRouteSettings";
import { requireSignedIn } from "./requireSignedIn";
import type { RouterContext } from "./routerContext";

// The root shows only the matched screen: no layout, guard or loader.
export const rootRoute = createRootRouteWithContext<RouterContext>()();

export const IndexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/",
  beforeLoad: requireSignedIn,
  loader: loadRouteSettings,
  component: HomeScreen,
});

export const LoginRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/login",
  component: LoginScreen,
});

export const SettingsRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/settings",
  beforeLoad: requireSignedIn,
  loader: loadRouteSettings,
  component: SettingsScreen,
});

export const routeTree = rootRoute.addChildren({ IndexRoute, LoginRoute, SettingsRoute });
