// The records of the cloud service, with the members the page reads. The
// service sends more; they are kept as they came.

export interface LoginResponse {
  accessToken: string;
  refreshToken: string;
  [member: string]: unknown;
}

export interface User {
  initials?: string;
  [member: string]: unknown;
}

export type DesktopAppId = string | number;

export interface DesktopApp {
  id: DesktopAppId;
  [member: string]: unknown;
}

export interface Customer {
  synchronizationId?: string | number;
  shortName?: string;
  [member: string]: unknown;
}

export interface Project {
  synchronizationId?: string | number;
  shortName2?: string;
  pFolder?: string;
  customer?: Customer | null;
  [member: string]: unknown;
}

export interface Asset {
  id: string | number;
  fileName?: string;
  contentType?: string;
  date?: string;
  project?: Project | null;
  user?: User | null;
  [member: string]: unknown;
}
