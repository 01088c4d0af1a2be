import { FileText, FolderOpen, Image, LoaderCircle, Video } from "lucide-react";
import { defaultRangeExtractor, useVirtualizer } from "@tanstack/react-virtual";
import { useRef, useState, type ReactNode } from "react";
import { useFileState } from "../downloads/fileState";
import type { DownloadRecord } from "../downloads/stores";
import { Alert, AlertTitle } from "../ui/Alert";
import { Button } from "../ui/Button";
import { Card, CardContent } from "../ui/Card";
import { downloadBannerText, latestFirst } from "./downloadOrder";
import { openFolder } from "./openFolder";

// Icons by exact content type; other types show none. A Map, because the
// type comes from the service: an object would also find "constructor" or
// "__proto__" on its prototype.
const ICONS = new Map<unknown, ReactNode>([
  ["image/jpeg", <Image size={24} className="shrink-0" />],
  ["video/mp4", <Video size={24} className="shrink-0" />],
  ["application/pdf", <FileText size={24} className="shrink-0" />],
]);

// A key of its own for each record, kept while the record lives: a key made
// of the place in the list would change for every card below a new file, and
// each change remakes that card.
const recordKeys = new WeakMap<DownloadRecord, number>();
let lastRecordKey = 0;
function recordKey(record: DownloadRecord): number {
  let key = recordKeys.get(record);
  if (key === undefined) {
    key = ++lastRecordKey;
    recordKeys.set(record, key);
  }
  return key;
}

// The list's greatest height, and a card's height and the gap between two
// cards before they are measured.
const LIST_HEIGHT = 350;
const CARD_HEIGHT = 58;
const CARD_GAP = 8;

// The running downloads and the saved files, latest asset first, each with a
// button that opens its folder. Only the cards in view (and a few beside
// them) are made: a history of thousands of files would otherwise all be
// laid out and held in the page. The keyboard's cards are made too (see
// withKeyboardCards): the page's own keys then scroll the list and move
// through it as through a list of plain cards.
export function DownloadList() {
  const { files, activeDownloads } = useFileState();
  const sorted = latestFirst(files);
  const scrollArea = useRef<HTMLDivElement>(null);
  // The record whose card last took the focus; its place in the list moves
  // when a newer file comes in.
  const [focusedRecord, setFocusedRecord] = useState<DownloadRecord>();
  const focusedIndex = focusedRecord ? sorted.indexOf(focusedRecord) : -1;
  const cards = useVirtualizer({
    count: sorted.length,
    getScrollElement: () => scrollArea.current,
    estimateSize: () => CARD_HEIGHT,
    gap: CARD_GAP,
    overscan: 4,
    getItemKey: (index) => recordKey(sorted[index]),
    initialRect: { width: 0, height: LIST_HEIGHT },
    rangeExtractor: (range) => withKeyboardCards(defaultRangeExtractor(range), range.count, focusedIndex),
  });
  return (
    <div>
      {activeDownloads.length > 0 && (
        <Alert className="mb-4">
          <LoaderCircle size={16} className="animate-spin" />
          <AlertTitle>{downloadBannerText(activeDownloads.length)}</AlertTitle>
        </Alert>
      )}
      {files.length === 0 && <p className="w-full text-center font-bold">Noch keine Dateien vorhanden</p>}
      <div ref={scrollArea} className="max-h-[350px] overflow-y-auto">
        <div className="relative w-full" style={{ height: cards.getTotalSize() }}>
          {cards.getVirtualItems().map((card) => {
            const record = sorted[card.index];
            return (
              <Card
                key={card.key}
                ref={cards.measureElement}
                data-index={card.index}
                className="absolute top-0 left-0 w-full"
                style={{ transform: `translateY(${card.start}px)` }}
                onFocus={() => setFocusedRecord(record)}
              >
                <CardContent className="flex items-center gap-2 p-2">
                  {ICONS.get(record.asset.contentType)}
                  <span className="max-w-[220px] flex-1 truncate">{record.savedFileName}</span>
                  {/* The opener's failure is left to error reporting. */}
                  <Button variant="ghost" size="icon" aria-label="Ordner öffnen" onClick={() => void openFolder(record.savedFolderPath)}>
                    <FolderOpen size={16} />
                  </Button>
                </CardContent>
              </Card>
            );
          })}
        </div>
      </div>
    </div>
  );
}

// The cards to make, in the list's order: those in and around the view, and
// those the keyboard reaches. The focused card stays while the list scrolls
// away from it (removed, it would take the focus with it, and the keys would
// no longer scroll the list); its two neighbours are where Tab and Shift+Tab
// go next; the first and the last card are where Tab and Shift+Tab enter the
// list. A focused index of -1 (no card has had the focus) adds only the ends.
function withKeyboardCards(inView: number[], count: number, focusedIndex: number): number[] {
  const cards = new Set(inView);
  for (const index of [0, focusedIndex - 1, focusedIndex, focusedIndex + 1, count - 1]) {
    if (index >= 0 && index < count) cards.add(index);
  }
  return [...cards].sort((a, b) => a - b);
}
