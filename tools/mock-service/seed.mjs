// The demo data the stand-in service starts with: one account to sign in with,
// two customers, three projects, the people who uploaded the media, and five
// assets that wait for the demo account.
import { readFileSync } from 'node:fs';

const mediaFile = (name) => readFileSync(new URL(`media/${name}`, import.meta.url));

// Small real files, one per kind of media the client tells apart.
export const MEDIA = {
  jpeg: { contentType: 'image/jpeg', extension: 'jpg', bytes: mediaFile('photo.jpg') },
  mp4: { contentType: 'video/mp4', extension: 'mp4', bytes: mediaFile('clip.mp4') },
  pdf: { contentType: 'application/pdf', extension: 'pdf', bytes: mediaFile('document.pdf') },
};

export const DEMO_ACCOUNT = Object.freeze({ email: 'demo@tessaloom.test', password: 'tessaloom-demo' });

export function seedData() {
  const customers = [
    { id: 1, synchronizationId: 10421, shortName: 'Hofer Bau', name: 'Hofer Bau GmbH' },
    { id: 2, synchronizationId: 10533, shortName: 'Brandl', name: 'Brandl Design OG' },
  ];
  const projects = [
    { id: 11, synchronizationId: 240117, shortName2: 'Umbau Linz', name: 'Umbau Bürohaus Linz', pFolder: '\\Hofer\\Umbau Linz', customerId: 1 },
    { id: 12, synchronizationId: 240203, shortName2: 'Messe Wels', name: 'Messestand Wels 2025', pFolder: '\\Brandl\\Messe Wels', customerId: 2 },
    { id: 13, synchronizationId: 240311, shortName2: 'Dach Steyr', name: 'Dachsanierung Steyr', pFolder: '', customerId: 1 },
  ];
  const users = [
    { id: 1, email: DEMO_ACCOUNT.email, password: DEMO_ACCOUNT.password, firstName: 'Dana', lastName: 'Demo', initials: 'DD' },
    { id: 2, email: 'max.muster@tessaloom.test', password: null, firstName: 'Max', lastName: 'Muster', initials: 'MM' },
    { id: 3, email: 'lena.berger@tessaloom.test', password: null, firstName: 'Lena', lastName: 'Berger', initials: 'LB' },
  ];
  // Each waits for the demo account (user 1); `userId` is who uploaded it.
  const assets = [
    { id: 1001, media: 'jpeg', fileName: 'IMG_2041.jpg', date: '2025-06-28T10:15:30.123Z', projectId: 11, userId: 2 },
    { id: 1002, media: 'jpeg', fileName: 'IMG_2042.JPG', date: '2025-06-28T10:16:02.450Z', projectId: 11, userId: 2 },
    { id: 1003, media: 'mp4', fileName: 'Rundgang.mp4', date: '2025-07-02T14:03:11.000Z', projectId: 12, userId: 3 },
    { id: 1004, media: 'pdf', fileName: 'Angebot_2025-117.pdf', date: '2025-07-03T08:45:00.000Z', projectId: 13, userId: 1 },
    { id: 1005, media: 'jpeg', fileName: 'Dach_Nord.jpeg', date: '2025-01-05T23:30:00.007Z', projectId: 13, userId: 3 },
  ];
  return { customers, projects, users, assets, recipientId: 1 };
}
