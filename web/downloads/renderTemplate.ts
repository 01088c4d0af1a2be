import type { Asset, Customer, Project, User } from "../session/serviceRecords";
import { assetDate } from "./assetDate";
import { toPosixPath } from "./toPosixPath";

export interface TemplateContext {
  project?: Project | null;
  customer?: Customer | null;
  user?: User | null;
  asset?: Asset | null;
}

export const DEFAULT_P_FOLDER = "\\Tessaloom";

function hostPlatform(): string | undefined {
  return globalThis.window?.__TESSALOOM_OS__?.platform;
}

function pFolder(project: Project | null | undefined): string {
  const folder = project?.pFolder || DEFAULT_P_FOLDER;
  return hostPlatform() === "windows" ? folder : toPosixPath(folder);
}

function fileType(contentType: unknown): string {
  if (contentType === "image/jpeg") return "IMAGE";
  if (contentType === "video/mp4") return "VIDEO";
  return "FILE";
}

export const FIELD_MAPPING = {
  projectId: ({ project }: TemplateContext) => project?.synchronizationId,
  customerId: ({ customer }: TemplateContext) => customer?.synchronizationId,
  projectName: ({ project }: TemplateContext) => project?.shortName2,
  customerName: ({ customer }: TemplateContext) => customer?.shortName,
  pFolder: ({ project }: TemplateContext) => pFolder(project),
  userInitials: ({ user }: TemplateContext) => user?.initials,
  fileType: ({ asset }: TemplateContext) => fileType(asset?.contentType),
  assetDate: ({ asset }: TemplateContext) => assetDate(asset?.date),
};

export type FieldName = keyof typeof FIELD_MAPPING;

// Two braces, optional white space, a name, optional white space, two braces.
// White space is Unicode's White_Space property (U+0085 is, U+FEFF is not).
const PLACEHOLDER = /\{\{\p{White_Space}*([A-Za-z0-9_]+)\p{White_Space}*\}\}/gu;

function isFieldName(name: string): name is FieldName {
  return Object.hasOwn(FIELD_MAPPING, name);
}

function valueText(value: unknown): string {
  if (value === undefined || value === null || value === "" || value === 0 || value === false) return "";
  return String(value);
}

// Fills every placeholder of the template with its value for this asset. A
// name without mapping fails the whole rendering. The result is not cleaned:
// separators and characters a file system refuses pass through.
export function renderTemplate(template: string, context: TemplateContext): string {
  return template.replace(PLACEHOLDER, (_placeholder, name: string) => {
    if (!isFieldName(name)) throw new Error(`No mapping found for key: ${name}`);
    return valueText(FIELD_MAPPING[name](context));
  });
}
