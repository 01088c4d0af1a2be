import { useState } from "react";
import { invoke } from "./host/invoke";

export function App() {
  const [greeting, setGreeting] = useState("");
  return (
    <main>
      <h1>Tessaloom</h1>
      <button
        id="greet"
        onClick={() => {
          invoke<string>("greet", { name: "Tessaloom" }).then(setGreeting, (error: unknown) =>
            setGreeting(String(error)),
          );
        }}
      >
        Greet
      </button>
      <p id="greeting">{greeting}</p>
    </main>
  );
}
